#include "platform.h"
#include "run_driver.h"

int main()
{
    xyzlabel::prepare_standard_streams();
    return xyzlabel::run_xyzlabel();
}
