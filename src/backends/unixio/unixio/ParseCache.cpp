/*
 * Keeps a short list of parsed documents ordered by use, the latest at the back. Find moves a hit
 * there and Remember appends there, so a full list drops its front. Paths are compared as text, so
 * two spellings of one file are separate entries.
 */
#include "unixio/ParseCache.h"

#include <time.h>

#include <algorithm>

#include "unixio/SystemCalls.h"

namespace platform::posix {

bool StampSettled(const struct stat& st) {
  constexpr long long kTickNanoseconds = 50'000'000;
  timespec now{};
  Sys().clock_gettime(CLOCK_REALTIME, &now);
  const long long changed =
      static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  const long long current = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  // A change 30 ms ago gives 30'000'000 and is unsettled; so is a change time ahead of the clock,
  // whose difference is negative.
  return current - changed > kTickNanoseconds;
}

std::shared_ptr<const ProfileDocument> ParseCache::Find(const std::filesystem::path& path,
                                                        const FileStamp& stamp) {
  if (!stamp.exists) return nullptr;
  const auto hit = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.path == path.native() && e.stamp == stamp;
  });
  if (hit == entries_.end()) return nullptr;
  hit->lookedAt = Clock::now();
  // Hitting A in A B C leaves B C A, and `hit` then points at B, hence back() below.
  std::rotate(hit, hit + 1, entries_.end());
  return entries_.back().doc;
}

std::shared_ptr<const ProfileDocument> ParseCache::FindLookedAtLately(
    const std::filesystem::path& path) {
  // The most recently used file is the one read again and again.
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    if (e->path != path.native()) continue;
    // The look time is left as it was, so repeated reads cannot stretch the interval.
    return Clock::now() - e->lookedAt < kLookAgainAfter ? e->doc : nullptr;
  }
  return nullptr;
}

bool ParseCache::Knows(const std::filesystem::path& path) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.path == path.native(); });
}

void ParseCache::Remember(const std::filesystem::path& path, const struct stat& st,
                          std::shared_ptr<const ProfileDocument> doc) {
  if (!StampSettled(st)) return;
  // Done before the size check, so renewing a kept path evicts no other file.
  Forget(path);
  if (entries_.size() >= kFiles) entries_.erase(entries_.begin());
  entries_.push_back({path.native(), FileStamp::Of(st), std::move(doc), Clock::now()});
}

void ParseCache::Forget(const std::filesystem::path& path) {
  std::erase_if(entries_, [&](const Entry& e) { return e.path == path.native(); });
}

void ParseCache::LookAgain() {
  // Documents stay, so an unchanged stamp still spares a parse through Find.
  for (Entry& e : entries_) e.lookedAt = Clock::time_point();
}

}  // namespace platform::posix
