// Files by name, as the platform layer opens and identifies them: the
// output created exclusively (so a run knows whether it made it), removed
// again only when it did, and every file told apart from every other.

#include "io/file_handle.h"

#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace xyzlabel {
namespace {

namespace fs = std::filesystem;
using testing::name_of;
using testing::read_file;
using testing::temp_folder;
using testing::write_file;

TEST(open_for_writing, creates_a_missing_file_and_says_so)
{
    temp_folder folder;
    bool created = false;
    unique_fd fd;
    ASSERT_FALSE(open_for_writing(name_of(folder / "new.lab"), fd, created));
    ASSERT_TRUE(fd.is_open());
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::exists(folder / "new.lab"));
}

TEST(open_for_writing, opens_an_existing_file_without_emptying_it_and_says_it_made_nothing)
{
    temp_folder folder;
    write_file(folder / "old.lab", "kept");
    bool created = true;
    unique_fd fd;
    ASSERT_FALSE(open_for_writing(name_of(folder / "old.lab"), fd, created));
    ASSERT_TRUE(fd.is_open());
    EXPECT_FALSE(created);
    EXPECT_EQ(read_file(folder / "old.lab"), "kept");
}

TEST(created_file_remover, removes_the_file_the_run_made_when_not_kept)
{
    temp_folder folder;
    const std::string name = name_of(folder / "made.lab");
    bool created = false;
    unique_fd fd;
    ASSERT_FALSE(open_for_writing(name, fd, created));
    ASSERT_TRUE(created);
    {
        file_system files;
        created_file_remover remover(files, fd, name, created);
    }
    EXPECT_FALSE(fd.is_open());
    EXPECT_FALSE(fs::exists(folder / "made.lab"));
}

TEST(created_file_remover, keeps_a_file_that_was_kept_or_was_there_before)
{
    temp_folder folder;
    const std::string made = name_of(folder / "made.lab");
    bool created = false;
    file_system files;
    unique_fd made_fd;
    ASSERT_FALSE(open_for_writing(made, made_fd, created));
    ASSERT_TRUE(created);
    {
        created_file_remover remover(files, made_fd, made, created);
        remover.keep();
    }
    EXPECT_TRUE(fs::exists(folder / "made.lab"));

    write_file(folder / "old.lab", "kept");
    const std::string old = name_of(folder / "old.lab");
    unique_fd old_fd;
    ASSERT_FALSE(open_for_writing(old, old_fd, created));
    ASSERT_FALSE(created);
    {
        created_file_remover remover(files, old_fd, old, created);
    }
    EXPECT_EQ(read_file(folder / "old.lab"), "kept");
}

// On Windows the C runtime gives every file the same inode (0): identity
// comes from the volume serial number and file index of an open handle.
TEST(identify, tells_two_files_apart_and_knows_one_file_by_name_handle_and_link)
{
    temp_folder folder;
    write_file(folder / "a.xyz", "a");
    write_file(folder / "b.xyz", "b");
    fs::create_hard_link(folder / "a.xyz", folder / "a_link.xyz");
    const std::string a = name_of(folder / "a.xyz");

    file_identity by_name, other, linked, by_handle;
    ASSERT_FALSE(identify(a, by_name));
    ASSERT_FALSE(identify(name_of(folder / "b.xyz"), other));
    ASSERT_FALSE(identify(name_of(folder / "a_link.xyz"), linked));
    unique_fd fd;
    ASSERT_FALSE(open_for_reading(a, fd));
    ASSERT_TRUE(fd.is_open());
    ASSERT_FALSE(identify(fd.get(), by_handle));

    EXPECT_FALSE(by_name == other);
    EXPECT_TRUE(by_name == linked);
    EXPECT_TRUE(by_name == by_handle);
}

TEST(identify, finds_no_identity_for_a_missing_file)
{
    temp_folder folder;
    file_identity identity;
    EXPECT_EQ(identify(name_of(folder / "missing.xyz"), identity), std::errc::no_such_file_or_directory);
}

// Each failure carries the system's reason, which the caller tells apart.
TEST(open_for_reading, gives_the_reason_it_failed)
{
    temp_folder folder;
    unique_fd fd;
    EXPECT_EQ(open_for_reading(name_of(folder / "missing.xyz"), fd), std::errc::no_such_file_or_directory);
    fs::create_directory(folder / "folder.xyz");
    EXPECT_TRUE(open_for_reading(name_of(folder / "folder.xyz"), fd));
    EXPECT_FALSE(fd.is_open());
}

TEST(open_new_for_writing, refuses_a_name_that_is_taken)
{
    temp_folder folder;
    write_file(folder / "old.lab", "kept");
    unique_fd fd;
    EXPECT_EQ(open_new_for_writing(name_of(folder / "old.lab"), fd), std::errc::file_exists);
    EXPECT_FALSE(fd.is_open());
    EXPECT_EQ(read_file(folder / "old.lab"), "kept");
    EXPECT_FALSE(open_new_for_writing(name_of(folder / "new.lab"), fd));
    EXPECT_TRUE(fd.is_open());
}

// An output named by a link to nothing is written where the link points, as
// other programs write it; the target is no file the run made by name, so
// it stays after a failure.
TEST(open_for_writing, follows_a_link_to_nothing_to_its_target)
{
    temp_folder folder;
    std::error_code link_error;
    fs::create_symlink("target.lab", folder / "link.lab", link_error);
    if (link_error)
        GTEST_SKIP() << "no symbolic link can be made here: " << link_error.message();
    bool created = true;
    unique_fd fd;
    ASSERT_FALSE(open_for_writing(name_of(folder / "link.lab"), fd, created));
    EXPECT_TRUE(fd.is_open());
    EXPECT_FALSE(created);
    EXPECT_TRUE(fs::exists(folder / "target.lab"));
}

}  // namespace
}  // namespace xyzlabel
