// The program with one fault put in: the Nth identity taken of an open file
// (counted from 1, N its only argument) cannot be taken, as when fstat or
// GetFileInformationByHandle fails on a faulty disk or a lost network
// folder. Built for the fault tests alone and never installed; the program
// itself has no such switch.
//
// The linker sends the core's calls of xyzlabel::identify(int,
// file_identity&) to the wrapper below (--wrap, see tests/CMakeLists.txt),
// and the wrapper's calls of the __real_ name to the platform layer's own,
// so the core is linked exactly as in the program.

#include "file_handle.h"
#include "platform.h"
#include "run_driver.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

long failing_call = 0;
long calls = 0;

}  // namespace

extern "C" {

bool __real__ZN8xyzlabel8identifyEiRNS_13file_identityE(int fd, xyzlabel::file_identity& identity);

bool __wrap__ZN8xyzlabel8identifyEiRNS_13file_identityE(int fd, xyzlabel::file_identity& identity)
{
    if (++calls == failing_call)
        return false;
    return __real__ZN8xyzlabel8identifyEiRNS_13file_identityE(fd, identity);
}

}  // extern "C"

int main(int argc, char** argv)
{
    if (argc != 2 || (failing_call = std::strtol(argv[1], nullptr, 10)) <= 0)
        return 2;
    xyzlabel::prepare_standard_streams();
    // The dialogue, as the program runs without arguments.
    return xyzlabel::run_xyzlabel(std::vector<std::string>());
}
