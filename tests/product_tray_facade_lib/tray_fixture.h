#pragma once
// The reference host for tray facade classes built into the test program: the host's services,
// g_root bound to its legacy runtime, the program's session imports pointed at the simulation,
// and objects made through their class's factory as the module's table makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/task_profile_records.h"
#include "host/host.h"
#include "host/legacy/runtime.h"
#include "host/legacy/task_manager.h"
#include "host/windows/rpc_simulation.h"
#include "platform/varnel_root.h"
#include "yzo/object.h"

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_root = refhost::legacy::Runtime::Root();
    ASSERT_EQ(varnel::RootOps().ResolveImportTable(g_root, 0, varnel::ImportTable(), 0), 0u);
    patches = refhost::rpc::PatchModule(::GetModuleHandleW(nullptr));
  }
  void TearDown() override { refhost::rpc::ClearSessions(); }

  // An object of class X through its factory, asked for interface I; null (with the result in
  // lastResult) when the creation fails.
  template <class X, class I>
  yzo::intrusive_ptr<I> Create() {
    yzo::intrusive_ptr<yzo::IObjectFactory> factory =
        yzo::intrusive_ptr<yzo::IObjectFactory>::attach(yzo::GenericObject2Factory<X>::Create());
    void* out = nullptr;
    lastResult = factory->CreateInstance(&host.locator(), I::iid, &out);
    return yzo::intrusive_ptr<I>::attach(static_cast<I*>(out));
  }

  template <class I>
  static yzo::intrusive_ptr<I> As(yzo::IObject* object) {
    return yzo::QueryAs<I>(object);
  }

  std::vector<std::string> TracesAt(std::uint32_t level) const {
    std::vector<std::string> out;
    for (const auto& line : host.tracer().Lines())
      if (line.level == level) out.push_back(line.text);
    return out;
  }
  bool Traced(std::uint32_t level, const std::string& text) const {
    for (const auto& line : host.tracer().Lines())
      if (line.level == level && line.text == text) return true;
    return false;
  }

  refhost::legacy::TaskManager& taskManager() const { return host.legacy().taskManager(); }

  // A profile message sent as the task manager sends it, with a profile record named profile as
  // its payload (null: a four-byte payload that is no record); the receivers' answer.
  varnel::result_t SendProfileMessage(std::uint32_t msgId, const char16_t* profile) const {
    VarnelObject tm = refhost::legacy::Runtime::TaskManagerObject();
    if (!profile) {
      std::uint32_t word = 0, size = sizeof(word);
      return host.legacy().Send(tm, kProfileMessagesClass, msgId, nullptr, &word,
                                reinterpret_cast<varnel::msg_size_t>(&size));
    }
    cProfile record(0);
    record.m_sName = cWideStr(profile);
    return host.legacy().Send(tm, kProfileMessagesClass, msgId, nullptr, &record, varnel::kSerializableSize);
  }

  refhost::Host host;
  std::vector<refhost::ImportPatch> patches;
  yzo::result_t lastResult = 0;
};
