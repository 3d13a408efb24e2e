#include "run_driver.h"

#include <csignal>

int main()
{
#ifdef SIGPIPE
    // An output whose reader went away is a failed write, reported as such,
    // not a silent end by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    // So is a write past the file-size limit (ulimit -f).
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return xyzlabel::run_xyzlabel();
}
