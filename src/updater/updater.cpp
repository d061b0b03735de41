/*
 * Takes an update through three calls: a check asks the server and keeps what it found under a new
 * handle, a download fetches and verifies the archive for that handle, and an install verifies the
 * kept bytes again and puts them in place. The page carries the handle, `rid`, from one call to
 * the next. One mutex covers the table of handles, one in each entry covers its download state,
 * and a third covers installing. The check and the download hold none of them while their request
 * is in flight.
 */
#include "updater/updater.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "base/version.hpp"
#include "updater/archive.hpp"
#include "updater/install.hpp"
#include "updater/minisign.hpp"

#ifndef VASKEL_UPDATE_HOST
#define VASKEL_UPDATE_HOST ""
#endif
#ifndef VASKEL_UPDATE_PUBKEY
#define VASKEL_UPDATE_PUBKEY ""
#endif

namespace vaskel::updater {

namespace fs = std::filesystem;

// `offer`, `version` and `download` are filled in before check releases `mu_` and only read
// afterwards, which is why download and install read them without holding `mu`.
struct Updater::Pending {
  Offer offer;
  Version version;
  Release::Download download;
  std::mutex mu;  // one download of it at a time; guards the fields below
  bool busy = false;
  // The archive as downloaded, once its signature verified; shared, so that
  // an install reads it without a copy and without holding `mu`.
  std::shared_ptr<const std::string> archive;
};

namespace {

// How often progress reaches the page at most, besides each hundredth of
// the length: every piece of a large download would be thousands of events.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);
// Handles kept for pages that checked; older ones go first.
constexpr std::size_t kKeptOffers = 8;

AppError off(std::string_view why) { return AppError::other(fmt::format("Updates are off in this build: {}", why)); }

bool loopback_host(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  // An IPv6 address has colons of its own, so its end is the bracket and not the first colon:
  // "[::1]:8080" gives "[::1]", "localhost:8080" gives "localhost".
  if (host.starts_with('[')) {
    const std::size_t end = host.find(']');
    if (end == std::string_view::npos) return false;
    host = host.substr(0, end + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Schemes are compared without regard to case. A url shorter than `n` gives a shorter string,
// which then equals no scheme. The cast to unsigned char is needed because std::tolower is
// undefined for negative values.
std::string lower_prefix(std::string_view url, std::size_t n) {
  std::string out(url.substr(0, n));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// `http` is kept as a reference, so the client has to outlive the updater.
Updater::Updater(Settings settings, platform::HttpClient& http) : settings_(std::move(settings)), http_(http) {}
Updater::~Updater() = default;

Status Updater::check_address(std::string_view url, std::string_view what) const {
  if (lower_prefix(url, 8) == "https://" && url.size() > 8) return {};
  if (settings_.allow_loopback_http && lower_prefix(url, 7) == "http://") {
    const std::string_view rest = url.substr(7);
    if (loopback_host(rest.substr(0, rest.find_first_of("/?#")))) return {};
  }
  return fail(AppError::other(fmt::format("The {} is not an https address: {}", what, url)));
}

Result<std::optional<Offer>> Updater::check() {
  if (settings_.host.empty()) return fail(off("it names no update server"));
  if (settings_.public_key.empty()) return fail(off("it carries no key to check updates with"));
  // The parsed key is not kept: a key that cannot be read ends the check before any request goes
  // out.
  VTRY(minisign::parse_public_key(settings_.public_key));
  const auto current = parse_version(settings_.current_version);
  if (!current) return fail(AppError::other(fmt::format("\"{}\" is not a version", settings_.current_version)));

  platform::HttpRequest request;
  request.url = manifest_url(settings_.host, settings_.current_version, settings_.target, settings_.arch);
  VCHECK(check_address(request.url, "update server"));
  request.headers = {{"Accept", "application/json"}};
  request.user_agent = fmt::format("Vaskel/{} ({}-{})", settings_.current_version, settings_.target, settings_.arch);
  request.timeout = settings_.manifest_timeout;
  request.connect_timeout = settings_.connect_timeout;
  request.max_body = 1 << 20;
  // These two flags change together: either redirects are followed and https_only is set, or plain
  // http is possible and no redirect is followed.
  request.follow_redirects = !settings_.allow_loopback_http;
  request.https_only = !settings_.allow_loopback_http;
  auto response = VTRY(http_.send(request));
  // No content: the server's way of saying there is nothing newer.
  if (response.status == 204) return std::optional<Offer>();
  if (response.too_large) return fail(AppError::network("the update manifest is too large"));
  if (response.status != 200)
    return fail(AppError::network(fmt::format("the update server answered HTTP {}", response.status)));

  const std::string platform = fmt::format("{}-{}", settings_.target, settings_.arch);
  auto release = VTRY(parse_manifest(response.body, platform));
  // The same version counts as nothing new, so 0.18.0 is not offered to 0.18.0; neither is a
  // release without a build for this platform.
  if (release.version <= *current || !release.download) return std::optional<Offer>();
  VCHECK(check_address(release.download->url, "update's download"));
  // Only tested here, and parsed again by download and install: a malformed signature fails the
  // check, before an offer is made.
  VTRY(minisign::parse_signature(release.download->signature));

  auto pending = std::make_shared<Pending>();
  pending->version = release.version;
  pending->download = std::move(*release.download);
  pending->offer.version = release.version_text;
  pending->offer.current_version = settings_.current_version;
  pending->offer.date = std::move(release.date);
  pending->offer.body = std::move(release.notes);
  std::lock_guard lock(mu_);
  pending->offer.rid = next_rid_++;
  pending_[pending->offer.rid] = pending;
  // The map is ordered by rid and rids only grow, so the walk meets the oldest handle first and
  // stops once kKeptOffers are left. When the others are all in use, the table stays larger than
  // that.
  for (auto it = pending_.begin(); pending_.size() > kKeptOffers && it != pending_.end();) {
    // A handle whose update is being fetched or was fetched stays, and so
    // does the one just made.
    bool idle = false;
    if (it->first != pending->offer.rid) {
      // Tries the lock and does not wait, since `mu_` is held here; an entry whose lock is taken
      // counts as in use. The lock ends with this block, before the erase below can destroy the
      // mutex it holds.
      std::unique_lock busy(it->second->mu, std::try_to_lock);
      idle = busy && !it->second->busy && !it->second->archive;
    }
    if (idle) it = pending_.erase(it);
    else ++it;
  }
  return std::optional<Offer>(pending->offer);
}

// Hands out a share of the entry, so it stays alive for the caller even if a later check erases it
// from the table.
Result<std::shared_ptr<Updater::Pending>> Updater::find(std::uint64_t rid) {
  std::lock_guard lock(mu_);
  auto it = pending_.find(rid);
  if (it == pending_.end()) return fail(AppError::other("This update is no longer known: check for updates again."));
  return it->second;
}

Status Updater::download(std::uint64_t rid, const ProgressSink& sink) {
  auto pending = VTRY(find(rid));
  // Stands before `busy` is set, like the two parses after it, so these early returns have nothing
  // to undo.
  if (auto why = install_refusal(target_of(settings_.program))) return fail(AppError::other(*why));
  const auto key = VTRY(minisign::parse_public_key(settings_.public_key));
  const auto signature = VTRY(minisign::parse_signature(pending->download.signature));
  {
    std::lock_guard lock(pending->mu);
    if (pending->busy) return fail(AppError::other("This update is being downloaded already."));
    pending->busy = true;
    // A new attempt drops the earlier archive, so after a failed one there is nothing to install.
    // An install already under way keeps its own share of the old bytes.
    pending->archive.reset();
  }
  // Every return below goes through here. One that did not would leave the handle busy, and
  // download and install would refuse it from then on.
  auto done = [&](Status s) {
    std::lock_guard lock(pending->mu);
    pending->busy = false;
    return s;
  };

  bool started = false;
  std::uint64_t unsent = 0;
  // Progress goes out once a hundredth of the declared length is in, or
  // kProgressEvery after the last report; the first piece at once.
  std::uint64_t step = std::numeric_limits<std::uint64_t>::max();
  // Set back by one interval so that the first piece passes the time test at once.
  auto last = std::chrono::steady_clock::now() - kProgressEvery;
  auto start = [&](std::optional<std::uint64_t> length) {
    if (started) return;
    started = true;
    // 20,000,000 bytes give a step of 200,000. Under 100 bytes the division gives 0, which is
    // raised to 1. Without a length the step stays at its maximum and only the time decides.
    if (length) step = std::max<std::uint64_t>(1, *length / 100);
    sink({ProgressEvent::Kind::started, length, 0});
  };
  platform::HttpRequest request;
  request.url = pending->download.url;
  request.user_agent = fmt::format("Vaskel/{} ({}-{})", settings_.current_version, settings_.target, settings_.arch);
  request.timeout = std::chrono::hours(1);
  request.connect_timeout = settings_.connect_timeout;
  request.stall_timeout = settings_.stall_timeout;
  request.max_body = settings_.max_download;
  request.follow_redirects = !settings_.allow_loopback_http;
  request.https_only = !settings_.allow_loopback_http;
  request.on_body_start = start;
  request.on_body_bytes = [&](std::size_t n) {
    unsent += n;
    const auto now = std::chrono::steady_clock::now();
    if (unsent < step && now - last < kProgressEvery) return;
    last = now;
    // Carries the bytes since the last report and not a running total, so the receiver has to add
    // them up.
    sink({ProgressEvent::Kind::progress, std::nullopt, unsent});
    unsent = 0;
  };
  auto response = http_.send(request);
  if (!response) return done(fail(response.error()));
  if (response->too_large) return done(fail(AppError::network("the update is larger than an update can be")));
  if (response->status != 200)
    return done(fail(AppError::network(fmt::format("the update server answered HTTP {}", response->status))));
  // Does nothing when on_body_start has already run; otherwise the page still gets its started
  // event, with the size of the body received.
  start(response->body.size());
  // Sends what the throttle held back, so that the reported pieces add up to all the bytes
  // counted.
  if (unsent > 0) sink({ProgressEvent::Kind::progress, std::nullopt, unsent});

  // The signature comes first, so the archive reader only gets bytes that verified. Its file list
  // is dropped here: the call only shows that the archive can be read before it is kept.
  if (auto verified = minisign::verify(key, signature, response->body); !verified) return done(verified);
  if (auto files = read_update_archive(response->body); !files) return done(fail(files.error()));
  {
    std::lock_guard lock(pending->mu);
    pending->archive = std::make_shared<const std::string>(std::move(response->body));
  }
  sink({ProgressEvent::Kind::finished, std::nullopt, 0});
  return done({});
}

Status Updater::install(std::uint64_t rid) {
  auto pending = VTRY(find(rid));
  // A second window gets an answer at once instead of waiting. The lock is held until the return,
  // so `installed_` is read and set under it.
  std::unique_lock install(install_mu_, std::try_to_lock);
  if (!install) return fail(AppError::other("Another window is installing an update."));
  if (installed_) return fail(AppError::other("An update is installed already: restart Vaskel to use it."));
  std::shared_ptr<const std::string> archive;
  {
    std::lock_guard lock(pending->mu);
    if (pending->busy || !pending->archive) return fail(AppError::other("This update has not been downloaded."));
    archive = pending->archive;
  }
  const auto current = parse_version(settings_.current_version);
  if (!current || pending->version <= *current)
    return fail(AppError::other(
        fmt::format("Version {} is not newer than this one ({}).", pending->offer.version, settings_.current_version)));
  // Checked again here, on the very bytes that go in place.
  const auto key = VTRY(minisign::parse_public_key(settings_.public_key));
  const auto signature = VTRY(minisign::parse_signature(pending->download.signature));
  VCHECK(minisign::verify(key, signature, *archive));
  const auto files = VTRY(read_update_archive(*archive));
  VCHECK(install_files(target_of(settings_.program), files));
  // Set only after install_files succeeded: a failed install leaves the archive in its entry, and
  // the same handle can be tried again.
  installed_ = true;
  return {};
}

// Install holds this mutex for its whole run, so a call made meanwhile waits until that install
// has ended.
bool Updater::installed() const {
  std::lock_guard lock(install_mu_);
  return installed_;
}

const fs::path& running_program() {
  static const fs::path program = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path();
    // A file replaced under a running process reads so; the path itself
    // then holds its successor.
    constexpr std::string_view kDeleted = " (deleted)";
    // "/opt/vaskel (deleted)" becomes "/opt/vaskel".
    std::string text = p.string();
    if (text.ends_with(kDeleted)) p = text.substr(0, text.size() - kDeleted.size());
    return p;
  }();
  return program;
}

// `target` keeps its default, "linux". The architecture is chosen at compile time and has to match
// the manifest's spelling, because "<target>-<arch>" is the key looked up there.
Settings build_settings() {
  Settings s;
  s.host = VASKEL_UPDATE_HOST;
  s.public_key = VASKEL_UPDATE_PUBKEY;
  s.current_version = std::string(kVersion);
#if defined(__x86_64__)
  s.arch = "x86_64";
#elif defined(__aarch64__)
  s.arch = "aarch64";
#elif defined(__i386__)
  s.arch = "i686";
#elif defined(__arm__)
  s.arch = "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  s.arch = "riscv64";
#else
  s.arch = "unknown";
#endif
  s.program = running_program();
  return s;
}

}  // namespace vaskel::updater
