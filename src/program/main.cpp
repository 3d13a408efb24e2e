/*
 * Calls prepare_standard_streams before anything else, then returns run_xyzlabel's result as the
 * exit status.
 */
#include "io/platform.h"
#include "program/run_driver.h"

int main(int argc, char** argv)
{
    xyzlabel::prepare_standard_streams();
    return xyzlabel::run_xyzlabel(argc, argv);
}
