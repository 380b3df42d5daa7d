/*
 * Keeps the start requests in a list under a mutex and hands out copies, so a snapshot stays valid
 * while further starts arrive.
 */
#include "host/product/gui_launcher.h"

#include "yzo/boundary.h"

namespace refhost {

std::vector<GuiLauncher::Start> GuiLauncher::Starts() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_starts;
}

yzo::result_t GuiLauncher::StartGui(std::uint32_t sessionId,
                                    const yzo::types::vector_t<yzo::types::basic_string_t<char16_t>>& arguments) {
  if (const yzo::result_t code = m_failures.Check()) return code;
  return yzo::CallWithBoundary(nullptr, nullptr, [&] {
    Start start{sessionId, {}};
    // Each argument is copied before the lock is taken, so the mutex covers only the append.
    for (const auto& argument : arguments) start.arguments.emplace_back(argument.view());
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_starts.push_back(std::move(start));
  });
}

}  // namespace refhost
