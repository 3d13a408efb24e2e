/*
 * Prepares the standard streams, then returns the run's exit status.
 */
#include "platform.h"
#include "run_driver.h"

int main(int argc, char** argv)
{
    xyzlabel::prepare_standard_streams();
    return xyzlabel::run_xyzlabel(argc, argv);
}
