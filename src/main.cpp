#include "run_driver.h"

int main()
{
    return xyzlabel::run_xyzlabel();
}
