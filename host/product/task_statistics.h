#pragma once
// The task statistics that the host's product settings service hands out by task name: a
// statistics record per task, a new copy at each fetch, numbered by the fetch that made it.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host/framework/failure_injection.h"
#include "yzo/anyptr.h"
#include "yzo/types/basic_string.h"

namespace refhost {

// The statistics record of a task; its type id is the host's.
struct TaskStatisticsRecord {
  static constexpr std::uint32_t kTypeId = 0x7a510001;
  std::uint32_t processed = 0;
  std::uint32_t detected = 0;
  std::uint32_t fetch = 0;  // the task's fetch that made this copy, from 1
};

class TaskStatistics {
 public:
  static const yzo::SerObjDescriptor& Descriptor() noexcept;

  // A task with statistics (supported); Remove makes it unsupported again.
  void Set(const std::string& task, std::uint32_t processed, std::uint32_t detected);
  void Remove(const std::string& task);
  std::uint32_t Fetches(const std::string& task) const;
  // Fetches per task name, and the support query.
  FailurePoints<std::string>& fetchFailures() noexcept { return m_fetchFailures; }
  FailurePoint& supportFailures() noexcept { return m_supportFailures; }

  // An unknown task answers 0x8000004c.
  yzo::result_t Get(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics);
  yzo::result_t IsSupported(const yzo::types::basic_string_t<char>& task, bool& supported);

 private:
  struct Task {
    TaskStatisticsRecord record;
    std::uint32_t fetches = 0;
  };
  mutable std::mutex m_mutex;
  std::map<std::string, Task, std::less<>> m_tasks;
  FailurePoints<std::string> m_fetchFailures;
  FailurePoint m_supportFailures;
};

}  // namespace refhost
