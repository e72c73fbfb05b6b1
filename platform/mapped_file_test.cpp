#include "mapped_file.h"
#include "mapped_window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "scratch_test.h"

namespace {

using vpltest::ScratchDirTest;

constexpr std::size_t kPage = 4096;

// Reads bytes [from, to) of a mapping into `seen`.
struct Reading {
  const unsigned char* bytes;
  std::size_t from, to;
  std::string seen;
};

void read_range(void* context) {
  auto& r = *static_cast<Reading*>(context);
  for (std::size_t i = r.from; i < r.to; ++i) r.seen.push_back(static_cast<char>(r.bytes[i]));
}

class MappedFileTest : public ScratchDirTest {
 protected:
  // A file of `pages` pages, page k filled with the letter 'a' + k.
  static int make_file(int pages) {
    std::string bytes;
    for (int k = 0; k < pages; ++k) bytes += std::string(kPage, static_cast<char>('a' + k));
    vpltest::write_file("mapped", bytes);
    return ::open("mapped", O_RDWR);
  }
};

TEST_F(MappedFileTest, ALookSeesTheFilesBytes) {
  const int fd = make_file(3);
  dosfile::MappedFile file;
  ASSERT_TRUE(file.map(fd, 0, 3 * kPage));
  Reading r{file.data(), 2 * kPage - 2, 2 * kPage + 2, {}};
  EXPECT_TRUE(dosfile::guarded(file, read_range, &r));
  EXPECT_EQ(r.seen, "bbcc");
  // A stretch from inside a page.
  ASSERT_TRUE(file.map(fd, kPage + 5, 3));
  Reading inside{file.data(), 0, 3, {}};
  EXPECT_TRUE(dosfile::guarded(file, read_range, &inside));
  EXPECT_EQ(inside.seen, "bbb");
  ::close(fd);
}

// Another program cuts the file short while it is mapped: a look past the
// new end is a read error, and the program goes on, its next looks guarded
// as before.
TEST_F(MappedFileTest, AFileCutShortUnderTheMappingIsAReadError) {
  const int fd = make_file(4);
  dosfile::MappedFile file;
  ASSERT_TRUE(file.map(fd, 0, 4 * kPage));
  ASSERT_EQ(::ftruncate(fd, kPage), 0);
  for (int round = 0; round < 2; ++round) {
    Reading past{file.data(), 3 * kPage, 3 * kPage + 1, {}};
    errno = 0;
    EXPECT_FALSE(dosfile::guarded(file, read_range, &past)) << round;
    EXPECT_EQ(errno, EIO) << round;
    Reading kept{file.data(), 0, 2, {}};
    EXPECT_TRUE(dosfile::guarded(file, read_range, &kept)) << round;
    EXPECT_EQ(kept.seen, "aa") << round;
  }
  ::close(fd);
}

// A window of one page is mapped by its first touch; one past a file cut
// short is not looked at in one piece but the look is no crash.
TEST_F(MappedFileTest, AWindowTellsWhetherOneTouchMappedIt) {
  const int fd = make_file(4);
  dosfile::MappedWindow window(kPage);
  for (int page = 0; page < 4; ++page) {
    ASSERT_TRUE(window.map(fd, static_cast<off_t>(page * kPage), kPage)) << page;
    EXPECT_TRUE(window.mapped_in_one_piece()) << page;
    EXPECT_EQ(window.data()[kPage - 1], 'a' + page) << page;
  }
  ASSERT_EQ(::ftruncate(fd, kPage), 0);
  ASSERT_TRUE(window.map(fd, static_cast<off_t>(2 * kPage), kPage));
  EXPECT_FALSE(window.mapped_in_one_piece());
  window.release();
  EXPECT_FALSE(window.mapped());
  ::close(fd);
}

// Once a look has put the guard in place, a SIGBUS that no guarded look's
// touch raised ends the program as it would without the guard: one sent
// to it (after a look or during one), and a touch of a missing page
// outside any look. In a child, which each of them ends.
TEST_F(MappedFileTest, ASigbusNotFromAGuardedLookStillEndsTheProgram) {
  const int fd = make_file(2);
  dosfile::MappedFile file;
  ASSERT_TRUE(file.map(fd, 0, 2 * kPage));
  Reading first{file.data(), 0, 1, {}};
  ASSERT_TRUE(dosfile::guarded(file, read_range, &first));
  auto raise_bus = [](void*) { std::raise(SIGBUS); };
  const std::function<void()> endings[] = {
      [] { std::raise(SIGBUS); },
      [&] { dosfile::guarded(file, raise_bus, nullptr); },
      [&] {
        if (::ftruncate(fd, 0) == 0) (void)*static_cast<const volatile unsigned char*>(file.data() + kPage);
      },
  };
  for (std::size_t k = 0; k < std::size(endings); ++k) {
    EXPECT_DEATH(endings[k](), "") << k;
  }
  ::close(fd);
}

// A thread that holds SIGBUS blocked, as a parent may leave the mask:
// a look past a file cut short is still a read error, not the end of the
// program. In a child, where the thread is the first to look.
TEST_F(MappedFileTest, ALookIsGuardedWhereSigbusWasBlocked) {
  const int fd = make_file(2);
  dosfile::MappedFile file;
  ASSERT_TRUE(file.map(fd, 0, 2 * kPage));
  ASSERT_EQ(::ftruncate(fd, kPage), 0);
  EXPECT_EXIT(
      {
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_BLOCK, &bus, nullptr);
        bool failed_with_eio = false;
        std::thread looker([&] {
          Reading past{file.data(), kPage, kPage + 1, {}};
          failed_with_eio = !dosfile::guarded(file, read_range, &past) && errno == EIO;
        });
        looker.join();
        std::exit(failed_with_eio ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::close(fd);
}

}  // namespace
