/*
 * The service is looked up on each call and no answer is kept; the check precedes the comparison,
 * so a failure cannot read as false.
 */
#include "common/zun_helper.h"

#include "contracts/zun_network_state.h"
#include "yzo/check.h"
#include "yzo/object.h"

namespace {
constexpr char kSource[] = "zun_helper";
constexpr std::uint32_t kLineAnswer = 23;
}  // namespace

bool IsZunEnabled(yzo::IServiceLocator* locator) {
  const auto state = yzo::GetInterface<product::facade::IZunNetworkState>(locator);
  const yzo::result_t answer = state->IsInUse(0);
  YZO_CHECK_RESULT_AT(kSource, kLineAnswer, answer);
  return answer == yzo::eOk;
}
