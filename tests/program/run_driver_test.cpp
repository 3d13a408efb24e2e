// The run driven in-process, its files reached through a file system whose
// steps a test can make fail as a faulty disk or network folder would: the
// protections that no real file can be made to need.

#include "program/run_driver.h"

#include "io/file_handle.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace xyzlabel {
namespace {

namespace fs = std::filesystem;
using testing::as_written;
using testing::name_of;
using testing::read_file;
using testing::temp_folder;
using testing::write_file;

const std::string xyz_text = "2\ntwo atoms\n"
                             "N            1.000   2.000   3.000\n"
                             "C            4.000   5.000   6.000\n";
const std::string pdb_text = "ATOM      1  N   MET A   1      1.000   2.000   3.000\n"
                             "ATOM      2  CA  MET A   1      4.000   5.000   6.000\n";
const std::string listing = "2\ntwo atoms\n"
                            "N.MET.1.A              1.000   2.000   3.000\n"
                            "CA.MET.1.A             4.000   5.000   6.000\n";

// The system's files, but for the steps a case makes fail.
class faulty_file_system final : public file_system {
public:
    bool identity_by_name_fails = false;
    bool emptying_fails = false;

    std::error_code identify(const std::string& name, file_identity& identity) override
    {
        if (identity_by_name_fails)
            return std::make_error_code(std::errc::io_error);
        return file_system::identify(name, identity);
    }
    std::error_code identify(int fd, file_identity& identity) override { return file_system::identify(fd, identity); }
    std::error_code empty_if_regular(int fd) override
    {
        if (emptying_fails)
            return std::make_error_code(std::errc::io_error);
        return file_system::empty_if_regular(fd);
    }
};

struct driver_case {
    const char* what;
    std::function<void(faulty_file_system&)> fault;
    std::string output;       // the output's name in the folder
    std::string old_output;   // its bytes before the run, if it exists
    std::string expected_err;  // "{out}" stands for the output's full name
    int expected_status;
    // Every file of the folder after the run, by name.
    std::map<std::string, std::string> expected_files;
};

std::ostream& operator<<(std::ostream& os, const driver_case& c) { return os << c.what; }

class driver_table : public ::testing::TestWithParam<driver_case> {};

TEST_P(driver_table, ends_as_expected_and_leaves_the_files_as_expected)
{
    const driver_case& c = GetParam();
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz_text);
    write_file(folder / "mol.pdb", pdb_text);
    if (!c.old_output.empty())
        write_file(folder / c.output, c.old_output);
    faulty_file_system files;
    c.fault(files);
    const std::string output = name_of(folder / c.output);

    ::testing::internal::CaptureStderr();
    const int status = run_xyzlabel({name_of(folder / "mol"), output}, files);
    const std::string err = ::testing::internal::GetCapturedStderr();

    std::string expected_err = c.expected_err;
    if (const auto at = expected_err.find("{out}"); at != std::string::npos)
        expected_err.replace(at, 5, output);
    EXPECT_EQ(err, as_written(expected_err));
    EXPECT_EQ(status, c.expected_status);
    std::map<std::string, std::string> actual;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
        actual[name_of(entry.path().filename())] = read_file(entry.path());
    std::map<std::string, std::string> expected = c.expected_files;
    for (auto& [name, bytes] : expected)
        bytes = name == "out" ? as_written(bytes) : bytes;
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(
    faults, driver_table,
    ::testing::Values(
        // Nothing said by name which file the output is: the open file is
        // checked again before it is emptied, and the input is kept.
        driver_case{"the output is the XYZ file and has no identity by name",
                    [](faulty_file_system& files) { files.identity_by_name_fails = true; }, "mol.xyz", "",
                    "Error: output file '{out}' is an input file\n", 1,
                    {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}},
        driver_case{"a new output without an identity by name",
                    [](faulty_file_system& files) { files.identity_by_name_fails = true; }, "out", "", "", 0,
                    {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}, {"out", listing}}},
        // A new output that cannot be prepared is removed again; one that
        // was there before is left as it was.
        driver_case{"a new output that cannot be emptied", [](faulty_file_system& files) { files.emptying_fails = true; },
                    "out", "", "Error: cannot open '{out}' for writing\n", 1,
                    {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}},
        driver_case{"an old output that cannot be emptied",
                    [](faulty_file_system& files) { files.emptying_fails = true; }, "old", "kept",
                    "Error: cannot open '{out}' for writing\n", 1,
                    {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}, {"old", "kept"}}}),
    [](const ::testing::TestParamInfo<driver_case>& info) {
        std::string name;
        for (const char ch : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
}  // namespace xyzlabel
