#include "platform.h"
#include "run_driver.h"

#include <csignal>

int main()
{
#ifdef SIGPIPE
    // An output whose reader went away is a failed write, reported as such,
    // not a silent end by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    xyzlabel::prepare_standard_streams();
    return xyzlabel::run_xyzlabel();
}
