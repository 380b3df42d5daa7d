#pragma once
// The reference host's "Product" profile and its tasks for the tray's task services: state
// changes made in the task manager, whose messages have all been handled when these return, and
// the tasks statistics' events as a subscriber hears them.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/task_profile_records.h"
#include "contracts/tasks.h"
#include "tray_fixture.h"

inline std::vector<std::u16string> NamesOf(const product::facade::tray::TasksList& tasks) {
  std::vector<std::u16string> names;
  for (const auto& task : tasks) names.emplace_back(task.name.view());
  return names;
}

class TasksTest : public TrayTest {
 protected:
  void TearDown() override {
    taskManager().WaitIdle();
    EXPECT_EQ(g_moduleLockCount.load(), 0u) << "an object of the module is still alive";
    TrayTest::TearDown();
  }

  // A state request to the task manager, and the messages it sends handled.
  void Request(const char* task, std::uint32_t request) {
    ASSERT_EQ(taskManager().SetProfileState(task, request, 0), 0u) << task;
    taskManager().WaitIdle();
  }
  // A task of "Product".
  void AddTask(const char* name, const char16_t* type, std::uint32_t kind, std::uint32_t state,
               std::uint32_t scheduleMode = 0) {
    taskManager().AddProfile({name, type, state, true, kind, scheduleMode, {}, true}, "Product");
    taskManager().WaitIdle();
  }
  // A profile message as the task manager would send it, through the runtime; its answer.
  varnel::result_t SendProfileMessage(std::uint32_t msgId, const char16_t* name, varnel::msg_size_t size) {
    cProfileBase profile;
    profile.m_sName.AssignText(name, varnel::kCodePageUtf16, 0);
    return host.legacy().Send(refhost::legacy::Runtime::TaskManagerObject(), 0xc5f5a72e, msgId, nullptr, &profile,
                              size);
  }

  bool TracedPart(std::uint32_t level, const std::string& part) const {
    for (const std::string& line : TracesAt(level))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// A tray listening to the tasks statistics; events arrive on the legacy runtime's threads.
class StatisticsListener : public yzo::SimpleObjectBase<product::facade::tray::ITasksStatisticsEvents> {
 public:
  using TasksStates = product::facade::tray::TasksStates;
  using TasksList = product::facade::tray::TasksList;

  yzo::result_t OnStatesChanged(const TasksStates& states) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_states.push_back(states);
    return yzo::eUnexpected;  // a failing subscriber changes nothing
  }
  yzo::result_t OnTasksListChanged(const TasksList& tasks) override {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lists.push_back(NamesOf(tasks));
    return 0;
  }
  std::vector<TasksStates> TakeStates() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_states, {});
  }
  std::vector<std::vector<std::u16string>> TakeLists() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_lists, {});
  }

 private:
  std::mutex m_mutex;
  std::vector<TasksStates> m_states;
  std::vector<std::vector<std::u16string>> m_lists;
};
