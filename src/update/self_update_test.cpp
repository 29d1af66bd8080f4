/*
 * Tests self-update end to end against a local test server that serves the build, its ".sha256"
 * checksum and its ".sig" signature. Each handler records the request's User-Agent and answers
 * with a status and body that the test may change. The fixture writes an old plausible image as
 * the executable with mode 0750. Each test then runs doUpdate and checks the returned error, the
 * console log, the executable's bytes and mode, the server's request list, and that nothing is
 * left beside the executable. Threads and a forked child cover abandoning, Ctrl-C and unwritable
 * targets, and publishedDigest and sha256Hex are tested directly.
 */
#include "update/self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "api/test_server.h"
#include "output/colours.h"
#include "update/replace.h"
#include "update/test_image.h"
#include "util/temp_dir.h"

namespace cvn::update {
namespace {

namespace colours = output::colours;
using api::testing::TestServer;
using testing::elfHead;
using testing::plausibleImage;
using testing::TestSigner;

// Start of every progress line in the log; kFailure below differs only in the colour of the
// marker, red instead of orange.
const std::string kProgress =
    colours::Orange + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";
const std::string kFailure =
    colours::Red + "> " + colours::BrightCyan + "Upgrade" + colours::Reset + ": ";
// The floor of the tests' updates: small images go through the same checks as real ones.
constexpr std::uint64_t kFloor = 4096;
// Old and new builds are both plausible images of exactly the floor size and differ only in their
// fill byte, so either passes the image checks and a swap shows up in the file's contents.
const std::string kOld = plausibleImage(kFloor, 'o');
const std::string kNew = plausibleImage(kFloor, 'n');

// Reads the whole file as binary, so the executable can be compared byte for byte with kOld or
// kNew.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Masks with 07777 to keep only the permission bits, dropping the file type, so the result
// compares directly with 0750.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Checks sha256Hex against fixed expected digests, in lower-case hex, of two inputs.
TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Only the first white-space-delimited word counts, and only when it is exactly 64 hex digits;
// upper case is folded to lower case.
TEST(PublishedDigest, FirstWordWhenItIsADigest) {
  const std::string d = sha256Hex("abc");
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"sha256sum line", d + "  console\n", d},
      {"digest alone", d, d},
      {"upper case", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n", d},
      {"leading white space", "\n  " + d + "\tconsole", d},
      {"too short", d.substr(1) + "  console\n", std::nullopt},
      {"not hex", std::string(64, 'g'), std::nullopt},
      {"empty", "", std::nullopt},
      {"an error page", "<html>404 Not Found</html>", std::nullopt},
  };
  // Streams each case's name into the failure message, so a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(publishedDigest(c.file), c.want) << c.name;
}

class SelfUpdateTest : public ::testing::Test {
 protected:
  // Each test starts from the old image at 0750 and handlers that serve the fixture's current
  // fields, so a test only changes what it needs.
  void SetUp() override {
    target = dir.path() + "/cvn-console";
    std::ofstream(target, std::ios::binary) << kOld;
    ::chmod(target.c_str(), 0750);
    // Handlers run on the server's thread while the test thread changes image, checksum and
    // statuses, so they read those fields under mu.
    server.on(kPath, [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      agents.push_back(req.get_header_value("User-Agent"));
      res.status = downloadStatus;
      res.set_content(image, "application/octet-stream");
    });
    server.on(kPath + ".sha256", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      agents.push_back(req.get_header_value("User-Agent"));
      res.status = checksumStatus;
      res.set_content(checksum, "text/plain");
    });
    server.on(kPath + ".sig", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      agents.push_back(req.get_header_value("User-Agent"));
      res.status = signatureStatus;
      res.set_content(signature, "application/octet-stream");
    });
  }

  // No interrupt or Abandon is set and the timeout is the default; publicKey is copied at call
  // time, so a test sets the key before calling update().
  Updater updater(std::optional<bool> autoUpdate = std::nullopt) {
    return Updater{.log = &log,
                   .autoUpdate = autoUpdate,
                   .executable = [this]() -> Result<std::string> { return target; },
                   .publicKey = publicKey,
                   .limits = {.minSize = kFloor, .maxSize = kCap}};
  }
  // The agent version "2.9" is why the tests expect the User-Agent "cvn-console/2.9".
  Status update(bool forced = false, std::optional<bool> autoUpdate = std::nullopt) {
    return doUpdate(address(), "2.9", forced, updater(autoUpdate));
  }
  // Publishes `bytes` as the build, with its checksum and its signature by `signer`.
  void publish(const std::string& bytes) {
    // Holding mu means a handler never serves the new image next to an old checksum or signature.
    std::lock_guard lock(mu);
    image = bytes;
    checksum = sha256Hex(bytes) + "  console\n";
    signature = signer.sign(bytes);
  }
  std::string address() const { return server.url() + kPath; }
  // Files in the directory other than the executable.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename() != "cvn-console") names.push_back(e.path().filename());
    }
    return names;
  }
  // Waits (a bounded time) until the download has begun its file beside the executable.
  bool downloadBegun() const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (leftovers().empty()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The first line logged by every update that passes the up-front checks and starts its download.
  std::string started() const {
    return kProgress + "Updating application in the background from: " + colours::Reset +
           address() + "\n";
  }

  static inline const std::string kPath = "/3.0/linux/console";
  TestServer server;
  util::TempDir dir{"cvn-update"};
  std::string target;
  output::StringSink log;
  std::mutex mu;
  std::vector<std::string> agents;
  std::string image = kNew;
  int downloadStatus = 200;
  std::string checksum = sha256Hex(kNew) + "  console\n";
  int checksumStatus = 200;
  TestSigner signer;
  // signer is declared just above, so it is constructed first and can sign kNew here; reordering
  // these members would sign with an unconstructed signer.
  std::string signature = signer.sign(kNew);
  int signatureStatus = 200;
  std::string publicKey;  // none: the checksum decides
  // The 1 MiB cap (1 << 20); AnEndlessDownloadStopsAtTheCap expects its error text to read "1
  // MiB".
  static constexpr std::uint64_t kCap = 1ull << 20;
};

// Without a key exactly two requests are made, the build then its checksum, and the signature is
// never fetched; the new file keeps the old 0750.
TEST_F(SelfUpdateTest, InstallsAVerifiedImageWithTheOldPermissions) {
  Status s = update();
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(readFile(target), kNew);
  EXPECT_EQ(modeOf(target), 0750u);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(log.str(),
            started() + kProgress + "Complete, when you restart you will be on the new version.\n");
  EXPECT_EQ(server.requests(), (std::vector<std::string>{kPath, kPath + ".sha256"}));
  EXPECT_EQ(agents, (std::vector<std::string>{"cvn-console/2.9", "cvn-console/2.9"}));
}

// A download that fails (404) is returned before any verification is logged, so its logAfterStart
// is empty; each checksum failure logs "Verification failed".
TEST_F(SelfUpdateTest, NothingIsReplacedWithoutAMatchingChecksum) {
  const std::string verification =
      kFailure + "Verification failed, nothing was replaced." + colours::Reset + "\n";
  struct Case {
    const char* name;
    int downloadStatus;
    int checksumStatus;
    std::string checksum;
    std::string error;
    std::string logAfterStart;
  };
  const Case cases[] = {
      {"download not found", 404, 200, sha256Hex(kNew),
       "Download of the new version answered with status 404.", ""},
      {"checksum not found", 200, 404, sha256Hex(kNew),
       "No published checksum for the download (status 404).", verification},
      {"checksum of other bytes", 200, 200, sha256Hex(kNew + "x") + "  console\n",
       "The download does not match its published checksum.", verification},
      {"checksum that is no digest", 200, 200, "not a digest\n",
       "The published checksum is not a SHA-256 digest.", verification},
  };
  // Each case changes only the statuses and checksum and clears the log, so the old file's
  // contents and mode must survive every case in turn.
  for (const Case& c : cases) {
    log.clear();
    downloadStatus = c.downloadStatus;
    checksumStatus = c.checksumStatus;
    checksum = c.checksum;
    Status s = update();
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error().display(), c.error) << c.name;
    EXPECT_EQ(log.str(), started() + c.logAfterStart) << c.name;
    EXPECT_EQ(readFile(target), kOld) << c.name;
    EXPECT_EQ(modeOf(target), 0750u) << c.name;
    EXPECT_TRUE(leftovers().empty()) << c.name;
  }
}

const std::string kVerificationFailed =
    kFailure + "Verification failed, nothing was replaced." + colours::Reset + "\n";

// The error page is padded by kFloor spaces so its size is not what refuses it. The 4-byte magic
// is reported as not ELF rather than too small, so the kind of file is checked before the size
// floor.
TEST_F(SelfUpdateTest, OnlyImagesOfThisMachinesKindAndSizeAreInstalled) {
  // Each is published with a matching checksum: the host vouches for it, but it is no build.
  struct Case {
    const char* name;
    std::string image;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "The download is empty."},
      {"error page", "<html><body>502 Bad Gateway</body></html>\n" + std::string(kFloor, ' '),
       "The download is not an ELF executable."},
      {"shell script", "#!/bin/sh\necho new\n", "The download is not an ELF executable."},
      {"only the magic",
       "\x7f"
       "ELF",
       "The download is not an ELF executable."},
      {"other machine",
       elfHead(elfMachine() == EM_AARCH64 ? EM_X86_64 : EM_AARCH64) + std::string(kFloor, 'n'),
       "The download is an executable for another kind of machine."},
      {"other class", elfHead(elfMachine(), ET_DYN, ELFCLASS32) + std::string(kFloor, 'n'),
       "The download is an executable for another kind of machine."},
      {"other byte order",
       elfHead(elfMachine(), ET_DYN, ELFCLASS64,
               __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB) +
           std::string(kFloor, 'n'),
       "The download is an executable for another kind of machine."},
      {"object file", elfHead(elfMachine(), ET_REL) + std::string(kFloor, 'n'),
       "The download is not an ELF executable."},
      {"core dump", elfHead(elfMachine(), ET_CORE) + std::string(kFloor, 'n'),
       "The download is not an ELF executable."},
      {"below the floor", plausibleImage(kFloor - 1), "The download is smaller than 4096 bytes."},
  };
  // SCOPED_TRACE labels every failed expectation in this iteration with the case's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    publish(c.image);
    Status s = update();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), c.error);
    EXPECT_EQ(log.str(), started() + kVerificationFailed);
    EXPECT_EQ(readFile(target), kOld);
    EXPECT_TRUE(leftovers().empty());
  }
  // At the floor it is a build.
  publish(plausibleImage(kFloor, 'f'));
  ASSERT_TRUE(update().ok()) << log.str();
  EXPECT_EQ(readFile(target), plausibleImage(kFloor, 'f'));
}

// Streams 64 KiB chunks of '<', up to 64 MiB. The provider stops once sink.write fails after the
// client hangs up, so sent shows how much was pushed before the refusal.
TEST_F(SelfUpdateTest, ARefusedHeadStopsTheDownloadAtOnce) {
  // A body far longer than anything that could be a build, which is not one from its first
  // bytes: the download stops there instead of reading it all.
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  server.on(kPath, [sent](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [sent](size_t, httplib::DataSink& sink) {
      std::string piece(64 * 1024, '<');
      if (*sent >= (64u << 20) || !sink.write(piece.data(), piece.size())) return false;
      *sent += piece.size();
      return true;
    });
  });
  Status s = update();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().display(), "The download is not an ELF executable.");
  // Less than half of the 64 MiB was pushed, so the client closed the connection after the head
  // instead of reading on.
  EXPECT_LT(sent->load(), 32u << 20);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(readFile(target), kOld);
}

// Only the first chunk (sent == 0) is a plausible build head, so the head check passes and only
// the size cap can stop the download.
TEST_F(SelfUpdateTest, AnEndlessDownloadStopsAtTheCap) {
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  server.on(kPath, [sent](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [sent](size_t, httplib::DataSink& sink) {
          // A build's head, then more of it for ever (here: until 64 times the cap).
          std::string piece = *sent == 0 ? plausibleImage(64 * 1024) : std::string(64 * 1024, 'n');
          if (*sent >= 64 * kCap || !sink.write(piece.data(), piece.size())) return false;
          *sent += piece.size();
          return true;
        });
  });
  Status s = update();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().display(), "The download is larger than 1 MiB.");
  EXPECT_EQ(log.str(), started() + kVerificationFailed);
  // It stopped near the cap (what the connection's buffers held besides), not at the end.
  EXPECT_LT(sent->load(), 32 * kCap);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(readFile(target), kOld);
  // The checksum was never asked for.
  EXPECT_EQ(server.requests(), std::vector<std::string>{kPath});
}

// With a key the checksum is ignored and never fetched; the requests are the build then ".sig",
// and the log gains "Signature verified." before completion.
TEST_F(SelfUpdateTest, WithAKeyTheSignatureDecides) {
  publicKey = signer.publicKey();
  // The published checksum is of other bytes: with a key it is not what counts.
  checksum = sha256Hex("other") + "  console\n";
  Status s = update();
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(readFile(target), kNew);
  EXPECT_EQ(modeOf(target), 0750u);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(log.str(), started() + kProgress + "Signature verified.\n" + kProgress +
                           "Complete, when you restart you will be on the new version.\n");
  EXPECT_EQ(server.requests(), (std::vector<std::string>{kPath, kPath + ".sig"}));
  EXPECT_EQ(agents, (std::vector<std::string>{"cvn-console/2.9", "cvn-console/2.9"}));
}

// The prefix case signs the first kFloor - 1 bytes, so the whole file must be verified, not just a
// leading part. The base64 case shows that the signature must be raw bytes. A bad key fails before
// any request or log line, which is what downloaded = false records.
TEST_F(SelfUpdateTest, WithAKeyNothingUnsignedIsInstalled) {
  TestSigner other;
  struct Case {
    const char* name;
    std::string key;  // the setting
    int signatureStatus;
    std::string signature;
    std::string error;
    bool downloaded;  // false: stopped before asking for the build
  };
  const Case cases[] = {
      {"signed by another key", other.publicKey(), 200, signer.sign(kNew),
       "The download does not match its published signature.", true},
      {"signature of other bytes", signer.publicKey(), 200, signer.sign(kNew + "x"),
       "The download does not match its published signature.", true},
      {"signature of a prefix", signer.publicKey(), 200, signer.sign(kNew.substr(0, kFloor - 1)),
       "The download does not match its published signature.", true},
      {"signature missing", signer.publicKey(), 404, "404 page not found\n",
       "No published signature for the download (status 404).", true},
      {"signature too short", signer.publicKey(), 200, signer.sign(kNew).substr(0, 63),
       "The published signature is not 64 bytes long.", true},
      {"signature too long", signer.publicKey(), 200, signer.sign(kNew) + "\n",
       "The published signature is not 64 bytes long.", true},
      {"signature as base64", signer.publicKey(), 200, encodeBase64(signer.sign(kNew)),
       "The published signature is not 64 bytes long.", true},
      {"key not base64", "not a key!", 200, signer.sign(kNew),
       "CVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key.", false},
      {"key of 31 bytes", encodeBase64(std::string(31, 'k')), 200, signer.sign(kNew),
       "CVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key.", false},
      {"key of 33 bytes", encodeBase64(std::string(33, 'k')), 200, signer.sign(kNew),
       "CVN_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Clearing the request list per case keeps each case's expected requests its own.
    server.clearRequests();
    publicKey = c.key;
    signatureStatus = c.signatureStatus;
    signature = c.signature;
    Status s = update();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().display(), c.error);
    EXPECT_EQ(log.str(), c.downloaded ? started() + kVerificationFailed : "");
    const std::vector<std::string> asked =
        c.downloaded ? std::vector<std::string>{kPath, kPath + ".sig"} : std::vector<std::string>{};
    EXPECT_EQ(server.requests(), asked);
    EXPECT_EQ(readFile(target), kOld);
    EXPECT_TRUE(leftovers().empty());
  }
}

// Off and not forced logs only the skip line and makes no request. Forced with auto-update off
// installs. An explicit true behaves like on, so the third call succeeds too.
TEST_F(SelfUpdateTest, AutoUpdateOffSkipsUnlessForced) {
  ASSERT_TRUE(update(false, false).ok());
  EXPECT_EQ(log.str(), kProgress + "Skipping auto-update.\n");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(readFile(target), kOld);

  log.clear();
  ASSERT_TRUE(update(true, false).ok());
  EXPECT_EQ(readFile(target), kNew);
  ASSERT_TRUE(update(false, true).ok());  // explicitly on
}

// An Updater with only a log and a locator; the connection error comes back unchanged in the "Get
// "<address>": ..." form.
TEST_F(SelfUpdateTest, UnreachableDownloadIsReturnedAsIs) {
  Updater u{.log = &log, .executable = [this]() -> Result<std::string> { return target; }};
  Status s = doUpdate("http://127.0.0.1:9/3.0/linux/console", "2.9", false, u);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().display(),
            "Get \"http://127.0.0.1:9/3.0/linux/console\": dial tcp "
            "127.0.0.1:9: connect: connection refused");
  EXPECT_EQ(readFile(target), kOld);
}

// A 300 ms timeout against a body sent slowly after its headers: the time limit covers reading the
// body. The log holds only the start line, and no partial file remains.
TEST_F(SelfUpdateTest, ADownloadThatStallsAfterItsHeadersTimesOut) {
  server.trickle(kPath, kNew);
  Updater u = updater();
  u.timeout = std::chrono::milliseconds(300);
  Status s = doUpdate(address(), "2.9", false, u);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().display(), "Get \"" + address() +
                                     "\": context deadline exceeded (Client.Timeout exceeded "
                                     "while reading body)");
  EXPECT_EQ(log.str(), started());
  EXPECT_EQ(readFile(target), kOld);
  EXPECT_TRUE(leftovers().empty());
}

// doUpdate runs on another thread with an Abandon, as the start-up check would. afterAbandon is
// read before join(), so it checks the Abandon promise: once abandon() returns, the partial file
// is already gone.
TEST_F(SelfUpdateTest, AnAbandonedDownloadStopsAndLeavesNothingBehind) {
  server.trickle(kPath, kNew);
  Abandon abandon;
  Updater u = updater();
  u.interrupt = abandon.flag();
  u.abandon = &abandon;
  Status s;
  std::thread background([&] { s = doUpdate(address(), "2.9", false, u); });
  // Abandoned while the image is being written beside the executable.
  bool begun = downloadBegun();
  auto start = std::chrono::steady_clock::now();
  abandon.abandon();
  // Once abandon() has returned the process may end: nothing is left for it to leave behind.
  std::vector<std::string> afterAbandon = leftovers();
  background.join();
  ASSERT_TRUE(begun) << "the image is written to a file as it arrives";
  EXPECT_EQ(afterAbandon, std::vector<std::string>{});
  // Well before the download's own 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), kAbandoned);
  EXPECT_EQ(readFile(target), kOld);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(server.requests(), std::vector<std::string>{kPath});

  // Nothing more is begun.
  log.clear();
  // Once abandoned, even a forced update returns kAbandoned at once, with nothing logged and no
  // new request, so the count stays 1.
  EXPECT_EQ(doUpdate(address(), "2.9", true, u).error().text(), kAbandoned);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(server.requests().size(), 1u);
}

// A bare InterruptFlag without an Abandon: the update itself removes its partial file and reports
// "interrupted" in the Get form.
TEST_F(SelfUpdateTest, CtrlCDuringTheDownloadRemovesItsFile) {
  server.trickle(kPath, kNew);
  util::InterruptFlag interrupt;
  Updater u = updater();
  u.interrupt = &interrupt;
  Status s;
  std::thread command([&] { s = doUpdate(address(), "2.9", true, u); });
  bool begun = downloadBegun();
  interrupt.raise();
  command.join();
  ASSERT_TRUE(begun) << "the image is written to a file as it arrives";
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().display(), "Get \"" + address() + "\": interrupted");
  EXPECT_EQ(log.str(), started());
  EXPECT_EQ(readFile(target), kOld);
  EXPECT_TRUE(leftovers().empty());
}

// The writer blocks inside unlessAbandoned while holding the lock. abandon() on another thread
// raises the flag and then waits for that lock, and writtenWhenAbandoned being true proves it
// waited for the write to finish.
TEST(Abandon, WaitsForAnImageBeingWrittenAndBeginsNoOther) {
  Abandon abandon;
  std::promise<void> writing;
  std::promise<void> finish;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    EXPECT_TRUE(abandon.unlessAbandoned([&] {
      writing.set_value();
      finish.get_future().wait();
      written = true;
    }));
  });
  writing.get_future().wait();
  bool writtenWhenAbandoned = false;
  std::thread ending([&] {
    abandon.abandon();
    writtenWhenAbandoned = written;
  });
  while (!abandon.abandoned()) std::this_thread::yield();
  finish.set_value();
  ending.join();
  writer.join();
  EXPECT_TRUE(writtenWhenAbandoned);
  bool ran = false;
  // After abandoning, unlessAbandoned reports false and never calls its function.
  EXPECT_FALSE(abandon.unlessAbandoned([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

// A locator error is returned as its own text before anything is logged or requested.
TEST_F(SelfUpdateTest, ExecutableThatCannotBeFoundStopsFirst) {
  Updater u{.log = &log,
            .executable = []() -> Result<std::string> { return Error::Plain("no link"); }};
  Status s = doUpdate(address(), "2.9", false, u);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "no link");
  EXPECT_EQ(log.str(), "");
  EXPECT_TRUE(server.requests().empty());
}

// A directory stands where the executable should be. Replacing fails with "not a regular file",
// the rollback message is logged, the directory is left as it was, and no image file remains.
TEST_F(SelfUpdateTest, AReplacementThatFailsIsRolledBack) {
  // A directory where the executable should be: the image cannot take its place.
  std::filesystem::remove(target);
  std::filesystem::create_directory(target);
  Status s = update();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "not a regular file: " + target);
  EXPECT_EQ(log.str(), started() + kFailure +
                           "There was a problem upgrading, performing rollback: " + colours::Reset +
                           "not a regular file: " + target + "\n");
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_TRUE(leftovers().empty());
}

// The access check as a user who may not write: a child process, without root's privileges
// when the tests run as root (root may write anything).
std::string updateAsUnprivileged(const std::function<Status()>& run) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // setgid comes before setuid because, once the user id is dropped, changing the group would be
    // refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
    Status s = run();
    std::string text = s.ok() ? "ok" : s.error().display();
    if (::write(fds[1], text.data(), text.size()) < 0) _exit(4);
    _exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

// The directory is 0777 first, so only the file can be unwritable; then the file is given to the
// child's user and the directory is locked. The directory is restored to 0755 afterwards. The
// empty request list shows both checks come before any download.
TEST_F(SelfUpdateTest, UnwritableBinaryOrDirectoryStopsBeforeTheDownload) {
  const bool root = ::geteuid() == 0;
  // The file may not be written: root's file for the unprivileged child, read-only otherwise.
  ::chmod(dir.path().c_str(), 0777);
  ::chmod(target.c_str(), root ? 0755 : 0555);
  EXPECT_EQ(updateAsUnprivileged([this] { return update(); }),
            "Upgrade not possible, the binary is not writable: " + target + ".");

  // The file may be written but the directory may not take a new one.
  if (root && ::chown(target.c_str(), 65534, 65534) != 0) FAIL() << "chown";
  ::chmod(target.c_str(), 0755);
  ::chmod(dir.path().c_str(), root ? 0755 : 0555);
  EXPECT_EQ(
      updateAsUnprivileged([this] { return update(); }),
      "Upgrade not possible, the directory of the binary is not writable: " + dir.path() + ".");
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(readFile(target), kOld);
}

}  // namespace
}  // namespace cvn::update
