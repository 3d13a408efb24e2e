// The program with one fault put in: the Nth identity taken of an open file
// (counted from 1, N its only argument) cannot be taken, as when fstat or
// GetFileInformationByHandle fails on a faulty disk or a lost network
// folder. Built for the fault tests alone and never installed; the program
// itself has no such switch. The run is the program's own, given a file
// system whose one step fails.

#include "io/file_handle.h"
#include "io/platform.h"
#include "program/run_driver.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class failing_identify final : public xyzlabel::file_system {
public:
    explicit failing_identify(long failing_call) : failing_call_(failing_call) {}
    std::error_code identify(int fd, xyzlabel::file_identity& identity) override
    {
        if (++calls_ == failing_call_)
            return std::make_error_code(std::errc::io_error);
        return file_system::identify(fd, identity);
    }
    using file_system::identify;

private:
    long failing_call_;
    long calls_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    long failing_call = 0;
    if (argc != 2 || (failing_call = std::strtol(argv[1], nullptr, 10)) <= 0)
        return 2;
    xyzlabel::prepare_standard_streams();
    failing_identify files(failing_call);
    // The dialogue, as the program runs without arguments.
    return xyzlabel::run_xyzlabel(std::vector<std::string>(), files);
}
