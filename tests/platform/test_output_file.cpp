// SPDX-License-Identifier: MIT
// The one writer and the one reader of files: a regular file replaced whole
// and never written into, links followed and kept, temporary names that
// never open what is already there, devices and descriptors written in
// place, errors kept with the system's reason, key files read with a limit.
#include "platform/files/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/input_file.h"
#include "platform/files/stop_request.h"
#include "support/device_standin.h"
#include "support/other_user.h"
#include "support/temp_folder.h"

namespace spredix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string here, so a comparison with non-empty text
// also proves that the file exists.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so the
// text is in the file when put() returns. An existing file is truncated in place and keeps its
// mode and its other hard links.
void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Names that begin with a dot are listed too, so a temporary file left behind shows up in the
// comparisons. The sort is needed because directory_iterator promises no order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// lstat() looks at the name itself, so a link would report its own mode and not its target's. The
// mask drops the file type and the setuid, setgid and sticky bits.
mode_t permissions_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Writes `text` to `path` and commits; the error code, 0 when it worked.
int write_whole(const std::string& path, const std::string& text) {
  OutputFile file;
  if (!file.open(path)) return file.error()->code;
  // The result of the write needs no check here: an error is kept in the file and makes commit()
  // return false.
  file.write(text);
  return file.commit() ? 0 : file.error()->code;
}

class Files : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  // Must stay declared before dir_, which is initialised from it; members are built in the order
  // of their declaration.
  test::TempFolder folder_{"spredix-files"};
  const fs::path dir_ = folder_.path();
};

TEST_F(Files, ARegularFileIsReplacedWholeAtCommitAndNeverWrittenInto) {
  put(dir_ / "out", "old");
  // Both names share one inode. Bytes written into the old file would show under other_name as
  // well, while a new file put at "out" leaves the old text there.
  fs::create_hard_link(dir_ / "out", dir_ / "other_name");  // the old file, seen under another name
  OutputFile file;
  ASSERT_TRUE(file.open(at("out")));
  EXPECT_TRUE(file.replaces());
  file.write("new ");
  file.flush();
  file.write(std::string(100'000, 'x'));  // more than the buffer holds
  EXPECT_EQ(file_text(dir_ / "out"), "old") << "the name shows the old file until the commit";
  // The three names are out, other_name and the temporary file, which exists from the open until
  // the commit.
  EXPECT_EQ(names_in(dir_).size(), 3u) << "one temporary file beside it";
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(file_text(dir_ / "out"), "new " + std::string(100'000, 'x'));
  EXPECT_EQ(file_text(dir_ / "other_name"), "old") << "written into instead of replaced";
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"other_name", "out"}));
}

// Covers both ways of giving up: discard() called outright, and an OutputFile destroyed without a
// commit. Both are flushed first, so there are bytes on the disk to clean up.
TEST_F(Files, WhatIsNotCommittedLeavesNothingAndTheOldFileAsItWas) {
  put(dir_ / "kept", "old");
  {
    OutputFile discarded;
    ASSERT_TRUE(discarded.open(at("kept")));
    discarded.write("new");
    discarded.flush();
    discarded.discard();
    OutputFile abandoned;
    ASSERT_TRUE(abandoned.open(at("new_name")));
    abandoned.write("new");
    abandoned.flush();
  }
  // Checked after the block has closed, because the second file is given up only by its
  // destructor.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(file_text(dir_ / "kept"), "old");
}

TEST_F(Files, ANewFileGetsThePermissionsOfTheUmaskAnExistingOneKeepsItsOwn) {
  // With this mask an ordinary new file comes out as 0666 & ~027 = 0640, which differs from both
  // the 0600 of the temporary file and the 0604 set below. The mask belongs to the whole process,
  // so it has to be put back.
  const mode_t old_umask = ::umask(027);
  const int fresh = write_whole(at("fresh"), "x");
  put(dir_ / "existing", "old");
  // 0604 lets others read, a bit the mask 027 clears, so this mode can survive the replacement
  // only if it is set on the new file explicitly.
  fs::permissions(dir_ / "existing", static_cast<fs::perms>(0604));
  OutputFile existing;
  ASSERT_TRUE(existing.open(at("existing")));
  existing.write("new");
  existing.flush();
  for (const std::string& name : names_in(dir_)) {
    // The temporary name is a dot, the target's name, another dot and a suffix. The file is looked
    // at before the commit, while it still has that name.
    if (name.starts_with(".existing.")) {
      EXPECT_EQ(permissions_of(dir_ / name), 0600u) << "the temporary file is its owner's alone";
    }
  }
  // Kept in a variable so that the umask is put back before the ASSERT on it can leave the test.
  const bool committed = existing.commit();
  ::umask(old_umask);
  ASSERT_EQ(fresh, 0);
  ASSERT_TRUE(committed);
  EXPECT_EQ(permissions_of(dir_ / "fresh"), 0640u) << "not the 0600 of the temporary file";
  EXPECT_EQ(permissions_of(dir_ / "existing"), 0604u);
  EXPECT_EQ(file_text(dir_ / "existing"), "new");
}

// A second user's file, written by that user and by root.
class OtherUsersFiles : public Files {
 protected:
  // A skip in SetUp() keeps the test body from running, so the tests below can rely on user_ being
  // set. The mode 0711 lets the other user pass through the folder to a known name but not list
  // it.
  void SetUp() override {
    if (const char* reason = test::no_other_user_reason()) GTEST_SKIP() << reason;
    const std::optional<test::OtherUser> user = test::other_user();
    if (!user) GTEST_SKIP() << "no free user id";
    user_ = *user;
    // The other user passes through the test's folder.
    fs::permissions(dir_, static_cast<fs::perms>(0711));
  }

  // `path` made by the other user: a file holding `text`, or a link to
  // `text`, or a FIFO.
  enum class Kind { File, Link, Fifo };
  // The system calls run as user_, so what they create belongs to that user. The result comes back
  // as a number, 0 for success, and is asserted outside the lambda. A failed ASSERT here leaves
  // plant() only, not the test that called it.
  void plant(Kind kind, const fs::path& path, const std::string& text = "") {
    const int code = test::as_user(user_, [&] {
      switch (kind) {
        case Kind::File: {
          // O_EXCL makes the planting fail if the name is already there, so the file is certain to
          // be the other user's own.
          const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
          return fd >= 0 && ::write(fd, text.data(), text.size()) >= 0 && ::close(fd) == 0 ? 0 : 1;
        }
        case Kind::Link: return ::symlink(text.c_str(), path.c_str()) == 0 ? 0 : 1;
        case Kind::Fifo: return ::mkfifo(path.c_str(), 0666) == 0 ? 0 : 1;
      }
      return 1;
    });
    ASSERT_EQ(code, 0) << "planting " << path;
  }

  test::OtherUser user_{};
};

TEST_F(OtherUsersFiles, AFileItsOwnerMayNotWriteIsNotReplaced) {
  fs::create_directories(dir_ / "theirs");
  // The user owns the folder and may rename files in it, so the folder's permissions would allow a
  // replacement. The EACCES expected below therefore has to come from the mode of the file itself.
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), user_.uid, user_.gid), 0);
  const fs::path file = dir_ / "theirs" / "read_only";
  // Written as the other user because root is not held back by a mode of 0444.
  const int code = test::as_user(user_, [&] {
    put(file, "old");
    fs::permissions(file, static_cast<fs::perms>(0444));
    return write_whole(file.string(), "new");
  });
  EXPECT_EQ(code, EACCES);
  EXPECT_EQ(file_text(file), "old");
}

TEST_F(OtherUsersFiles, AReplacedFileKeepsItsOwnerAndGroup) {
  put(dir_ / "theirs.csv", "old");
  // The test's own process does the writing, so a new file would belong to it unless the owner and
  // group are carried over from the old one.
  ASSERT_EQ(::chown((dir_ / "theirs.csv").c_str(), user_.uid, user_.gid), 0);
  fs::permissions(dir_ / "theirs.csv", static_cast<fs::perms>(0640));
  ASSERT_EQ(write_whole(at("theirs.csv"), "new"), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "theirs.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user_.uid) << "not root's";
  EXPECT_EQ(st.st_gid, user_.gid);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(file_text(dir_ / "theirs.csv"), "new");
}

// In a sticky folder anyone may write, what another user planted is
// refused as the kernel refuses the shell; the caller's own is not.
TEST_F(OtherUsersFiles, WhatAnotherUserPlantsInAStickyFolderIsRefused) {
  const fs::path shared = dir_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, static_cast<fs::perms>(01777));
  put(dir_ / "private", "mine");
  fs::permissions(dir_ / "private", static_cast<fs::perms>(0600));
  plant(Kind::Link, shared / "link.csv", (dir_ / "private").string());
  // This FIFO has no reader, so an open for writing that was not refused would wait instead of
  // returning an error.
  plant(Kind::Fifo, shared / "fifo.csv");
  plant(Kind::File, shared / "file.csv", "theirs");
  fs::create_directories(dir_ / "private_folder");
  // A link in the middle of a path: folder/out.csv names no link in its last part, yet it must be
  // refused for the folder link it passes through.
  plant(Kind::Link, shared / "folder", (dir_ / "private_folder").string());
  // Points at the same file as link.csv. The two cases differ in who owns the link, not in the
  // target, and that alone decides between EACCES and 0.
  fs::create_symlink(dir_ / "private", shared / "own_link.csv");
  struct Case {
    std::string name;
    int code;
  };
  const std::vector<Case> cases = {{"link.csv", EACCES},
                                   {"fifo.csv", EACCES},
                                   {"file.csv", EACCES},
                                   {"folder/out.csv", EACCES},
                                   {"own_link.csv", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_whole((shared / c.name).string(), "new"), c.code);
  }
  EXPECT_EQ(file_text(dir_ / "private"), "new") << "through the caller's own link only";
  EXPECT_EQ(file_text(shared / "file.csv"), "theirs");
  EXPECT_TRUE(fs::is_fifo(shared / "fifo.csv"));
  EXPECT_TRUE(fs::is_symlink(shared / "link.csv"));
  // No output and no temporary file may have been made behind the refused folder link.
  EXPECT_TRUE(fs::is_empty(dir_ / "private_folder"));
}

// A FIFO without a reader: the open waits, and a stop ends the wait (in a
// child process, whose stop is its own).
TEST_F(Files, AStopEndsTheWaitForAFifosReader) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The stop is requested before the open, so the result does not depend on timing between two
    // processes. The child leaves through _exit(), which runs neither the fixture's destructors
    // nor the rest of the tests a second time.
    signal_stop();
    OutputFile file;
    ::_exit(!file.open(at("fifo")) && file.error()->code == EINTR ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WIFEXITED comes first because the exit status means something only if the child ended by
  // itself and was not killed by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no EINTR";
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
}

TEST_F(Files, LinksAreFollowedToTheirTargetWhichIsReplacedThereAndTheLinksStay) {
  fs::create_directories(dir_ / "sub");
  put(dir_ / "sub" / "target", "old");
  fs::create_symlink("sub/target", dir_ / "first");     // relative to its folder
  fs::create_symlink(dir_ / "first", dir_ / "second");  // a chain, absolute
  fs::create_symlink("sub", dir_ / "folder_link");
  // The target does not exist yet; the write must create it at sub/not_yet and not put a file in
  // place of the link.
  fs::create_symlink("sub/not_yet", dir_ / "dangling");
  struct Case {
    std::string write_to;
    fs::path written;
  };
  const std::vector<Case> cases = {
      {at("first"), dir_ / "sub" / "target"},
      {at("second"), dir_ / "sub" / "target"},
      {at("folder_link") + "/through_a_folder_link", dir_ / "sub" / "through_a_folder_link"},
      {at("dangling"), dir_ / "sub" / "not_yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write_to);
    // Each case writes its own path as the text. The first two share a target, so the check can
    // tell the second write from what the first one left.
    ASSERT_EQ(write_whole(c.write_to, c.write_to), 0);
    EXPECT_EQ(file_text(c.written), c.write_to);
  }
  for (const char* link : {"first", "second", "folder_link", "dangling"})
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  // The exact list also shows that no temporary file stays behind in the target's folder.
  EXPECT_EQ(names_in(dir_ / "sub"),
            (std::vector<std::string>{"not_yet", "target", "through_a_folder_link"}));
}

TEST_F(Files, PathsThatCannotBeWrittenGiveTheSystemsReason) {
  put(dir_ / "a_file", "x");
  fs::create_directories(dir_ / "a_folder");
  // The two links point at each other, so following them never reaches a file and ends in ELOOP.
  fs::create_symlink("loop_b", dir_ / "loop_a");
  fs::create_symlink("loop_a", dir_ / "loop_b");
  const std::string full = test::device_standin(dir_, "/dev/full");
  struct Case {
    std::string path;
    int code;
  };
  const std::vector<Case> cases = {
      {at("missing/out"), ENOENT},
      {at("a_file/out"), ENOTDIR},
      {at("a_folder"), EISDIR},
      {at("a_folder/"), EISDIR},
      {at("loop_a"), ELOOP},
      {at(std::string(256, 'n')), ENAMETOOLONG},
      {full, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFile file;
    const bool opened = file.open(c.path);
    // Called even when the open failed: write() and commit() must cope with a file that never
    // opened, and the error of the open must still be the one reported.
    file.write("x");
    EXPECT_FALSE(file.commit());
    ASSERT_TRUE(file.error());
    EXPECT_EQ(file.error()->code, c.code) << std::strerror(file.error()->code);
    // The path reported is the one the caller gave, not a resolved target or a temporary name.
    EXPECT_EQ(file.error()->path, c.path);
    EXPECT_EQ(file.error()->kind, FileError::Kind::Write);
    // A full device accepts the open and fails when bytes reach it, so ENOSPC is the one case here
    // whose error comes after open().
    EXPECT_EQ(opened, c.code == ENOSPC) << "only a full device opens";
  }
  fs::remove(dir_ / "dev_full");
  // The failed attempts leave no temporary files, only the four names the test made.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a_file", "a_folder", "loop_a", "loop_b"}));
}

TEST_F(Files, AfterTheFirstWriteErrorNothingMoreIsWritten) {
  const std::string full = test::device_standin(dir_, "/dev/full");
  OutputFile file;
  ASSERT_TRUE(file.open(full));
  EXPECT_FALSE(file.replaces());
  file.write("x");
  EXPECT_FALSE(file.failed()) << "buffered";
  file.flush();
  ASSERT_TRUE(file.failed());
  EXPECT_EQ(file.error()->code, ENOSPC);
  // Calls made after an error must do no harm and must keep the first code; commit() then still
  // reports the failure.
  file.write("more");
  file.flush();
  EXPECT_EQ(file.error()->code, ENOSPC);
  EXPECT_FALSE(file.commit());
  EXPECT_TRUE(fs::is_character_file(full));
}

TEST_F(Files, TheLongestNameStillGetsATemporaryFileBesideIt) {
  // 255 bytes is the usual limit for one name. A dot, all 255 letters, another dot and a suffix
  // would come to at least 258, so the temporary name cannot hold the full target name.
  const std::string name(255, 'n');
  ASSERT_EQ(write_whole(at(name), "whole"), 0);
  EXPECT_EQ(file_text(dir_ / name), "whole");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{name}));
}

// Someone who can write the folder puts a file and a link where the
// temporary file might go: neither is opened, the link's target is not
// touched, and the next name is taken.
TEST_F(Files, NeverOpensAnExistingFileOrALinkAtItsTemporaryName) {
  put(dir_ / ".out.taken", "someone's");
  put(dir_ / "victim", "victim's");
  fs::create_symlink(dir_ / "victim", dir_ / ".out.link");
  std::vector<std::string> names = {"taken", "link", "free"};
  // The function passed in supplies the suffix for each attempt. "taken" meets a file, "link"
  // meets a symbolic link and "free" succeeds, so exactly three calls empty the list.
  OutputFile file([&] {
    std::string next = names.front();
    names.erase(names.begin());
    return next;
  });
  ASSERT_TRUE(file.open(at("out")));
  EXPECT_TRUE(names.empty()) << "tried the names in turn";
  EXPECT_TRUE(fs::exists(dir_ / ".out.free"));
  file.write("mine");
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(file_text(dir_ / "out"), "mine");
  EXPECT_EQ(file_text(dir_ / ".out.taken"), "someone's");
  EXPECT_EQ(file_text(dir_ / "victim"), "victim's");
  EXPECT_TRUE(fs::is_symlink(dir_ / ".out.link"));
  EXPECT_FALSE(fs::exists(dir_ / ".out.free"));

  // A source of names that repeats a taken one forever: open() must give up after some number of
  // tries and report EEXIST instead of looping.
  OutputFile stuck([] { return std::string("taken"); });
  EXPECT_FALSE(stuck.open(at("out")));
  EXPECT_EQ(stuck.error()->code, EEXIST);
  EXPECT_EQ(file_text(dir_ / ".out.taken"), "someone's");
}

TEST_F(Files, RandomTemporaryNamesDiffer) {
  const std::string a = random_temporary_name(), b = random_temporary_name();
  EXPECT_GE(a.size(), 10u);
  EXPECT_NE(a, b);
  // Letters and digits alone keep the suffix free of slashes and dots, so it cannot change which
  // folder the temporary name lies in.
  EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
            std::string::npos);
}

// The process's own descriptors, by any of their names, are written in
// place: the bytes arrive in order through the same pipe.
TEST_F(Files, DescriptorsAndDevicesAreWrittenInPlace) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string fd = std::to_string(ends[1]);
  fs::create_symlink("/dev/fd/" + fd, dir_ / "link_to_the_pipe");
  // Nothing reads the pipe until all three paths have been written; the lines are short enough to
  // wait in its buffer. Each commit must leave ends[1] itself open, because the next path refers
  // to it again.
  for (const std::string& path : {"/dev/fd/" + fd, "/proc/self/fd/" + fd, at("link_to_the_pipe")}) {
    OutputFile file;
    ASSERT_TRUE(file.open(path)) << path;
    EXPECT_FALSE(file.replaces()) << path;
    EXPECT_TRUE(file.same_file_as(ends[1])) << path;
    // Both ends of a pipe have the same device and inode numbers on Linux, so they count as the
    // same file.
    EXPECT_TRUE(file.same_file_as(ends[0])) << "the other end of the same pipe";
    file.write(path + "\n");
    EXPECT_TRUE(file.commit()) << path;
  }
  ::close(ends[1]);
  std::string got;
  char buffer[512];
  // read() returns 0 only once no write end is open. By now ends[1] is closed and each OutputFile
  // has been destroyed at the end of its pass, so the loop ends.
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  EXPECT_EQ(got, "/dev/fd/" + fd + "\n/proc/self/fd/" + fd + "\n" + at("link_to_the_pipe") + "\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link_to_the_pipe"));

  const std::string device = test::device_standin(dir_, "/dev/null");
  OutputFile null;
  ASSERT_TRUE(null.open(device));
  EXPECT_FALSE(null.replaces());
  null.write("x");
  EXPECT_TRUE(null.commit());
  EXPECT_TRUE(fs::is_character_file(device));
}

TEST_F(Files, StreamBufferWritesThroughAndFlushesTheFile) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  OutputFile file;
  ASSERT_TRUE(file.open("/dev/fd/" + std::to_string(ends[1])));
  OutputFileBuffer buffer(file);
  std::ostream out(&buffer);
  out << "line " << 1 << '\n' << std::flush;
  char got[16] = {};
  EXPECT_EQ(::read(ends[0], got, sizeof got), 7) << "on the pipe at the flush";
  EXPECT_EQ(std::string(got), "line 1\n");
  EXPECT_TRUE(file.commit());
  ::close(ends[0]);
  ::close(ends[1]);
}

// ----------------------------------------------------------------- reading

TEST_F(Files, AFileIsReadWholeUpToItsLimitAndRefusedBeyond) {
  constexpr std::size_t kChunk = 64 * 1024;  // what one read takes
  struct Case {
    std::size_t size, limit;
    bool taken;
  };
  // The sizes sit on both sides of the limit and of one read: 11 bytes against 10, 65,537 against
  // 65,536. The last, 196,613 bytes, needs more than three reads and stays under its limit of
  // 262,144.
  const std::vector<Case> cases = {
      {0, 10, true},
      {10, 10, true},
      {11, 10, false},
      {kChunk, kChunk, true},
      {kChunk + 1, kChunk, false},
      {3 * kChunk + 5, 4 * kChunk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    std::string content(c.size, 'k');
    // A different last byte shows up a tail that was lost or put in the wrong place. back() is
    // undefined on an empty string, hence the check.
    if (!content.empty()) content.back() = 'e';
    put(dir_ / "keys", content);
    // Old content in the string must not survive: it is replaced by the file's bytes on success
    // and left empty when the file is refused.
    std::string bytes = "left from before";
    const std::optional<FileError> error = read_whole_file(at("keys"), c.limit, bytes);
    EXPECT_EQ(!error, c.taken);
    EXPECT_EQ(bytes, c.taken ? content : "");
    if (error) {
      EXPECT_EQ(error->kind, FileError::Kind::TooLong);
      EXPECT_EQ(error->limit, c.limit);
      EXPECT_EQ(error->path, at("keys"));
    }
  }
}

TEST_F(Files, EndlessDevicesAreCutAtTheLimitAndFifosAreReadToTheirEnd) {
  // These devices never report an end, so only the limit can stop the read.
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    std::string bytes;
    const std::optional<FileError> error = read_whole_file(device, 1024 * 1024, bytes);
    ASSERT_TRUE(error) << device;
    EXPECT_EQ(error->kind, FileError::Kind::TooLong);
  }
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // Opening a FIFO for writing waits until someone opens it for reading, so the writer needs its
  // own thread. The 200,000 bytes exceed the usual 64 KiB a pipe holds, so they arrive in several
  // parts.
  std::thread writer(
      [&] { std::ofstream(dir_ / "fifo", std::ios::binary) << std::string(200'000, 'f'); });
  std::string bytes;
  const std::optional<FileError> error = read_whole_file(at("fifo"), 1024 * 1024, bytes);
  // Joined only after the read: the writer cannot finish until its bytes are taken, so joining
  // earlier would hang.
  writer.join();
  EXPECT_FALSE(error);
  EXPECT_EQ(bytes, std::string(200'000, 'f'));
}

TEST_F(Files, AFileThatCannotBeReadGivesTheSystemsReason) {
  fs::create_directories(dir_ / "a_folder");
  // On Linux a folder can be opened for reading and fails only at the read itself, so EISDIR
  // covers an error after the open, while the two ENOENT cases fail at the open.
  for (const auto& [path, code] : std::vector<std::pair<std::string, int>>{
           {at("missing"), ENOENT}, {at("a_folder"), EISDIR}, {at("missing/keys"), ENOENT}}) {
    std::string bytes;
    const std::optional<FileError> error = read_whole_file(path, 100, bytes);
    ASSERT_TRUE(error) << path;
    EXPECT_EQ(error->kind, FileError::Kind::Read);
    EXPECT_EQ(error->code, code) << path << ": " << std::strerror(error->code);
  }
}

}  // namespace
}  // namespace spredix
