/*
 * Keeps one shared object per type and runs a start-up job on a thread with a larger stack. The
 * store is a plain list without a lock, so registration must not overlap other use.
 */
#include "app/startup.hpp"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <fmt/core.h>

#include "base/error.hpp"

namespace vaskel::app {

std::string type_name(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // The demangler allocates its result, so it is copied before the free. If demangling fails, the
  // mangled name is used.
  std::string out = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return out;
}

void StateStore::add(const std::type_info& type, std::shared_ptr<void> object) {
  // Checking first keeps at most one entry per type, so the first match in find is the only one.
  if (find(type)) fatal(fmt::format("state for type '{}' is already being managed", type_name(type)));
  entries_.push_back(Entry{std::type_index(type), type_name(type), std::move(object)});
}

void* StateStore::find(const std::type_info& type) const {
  for (const auto& e : entries_)
    if (e.type == std::type_index(type)) return e.object.get();
  return nullptr;
}

std::vector<std::string> StateStore::names() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

namespace {

struct Job {
  const char* name;
  // Borrowed from the caller, which stays blocked in the join while the job runs.
  const std::function<void()>* fn;
  bool failed = false;
  std::string what;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), job->name);
  // An exception leaving a thread function would terminate the process, so it is recorded for the
  // waiting thread to report.
  try {
    (*job->fn)();
  } catch (const std::exception& e) {
    job->failed = true;
    job->what = e.what();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

void run_on_large_stack(const char* name, const std::function<void()>& job_fn) {
  Job job{name, &job_fn, false, {}};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) fatal("unable to create thread with 8MiB stack");
  const bool made =
      pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 && pthread_create(&thread, &attr, run_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!made) fatal("unable to create thread with 8MiB stack");
  // The join must come before job is read or goes out of scope.
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "vaskel: the generated application context failed during its creation%s%s\n",
                 job.what.empty() ? "" : ": ", job.what.c_str());
    std::fflush(stderr);
    std::exit(101);
  }
}

}  // namespace vaskel::app
