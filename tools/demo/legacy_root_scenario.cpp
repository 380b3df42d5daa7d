/*
 * Asks the module twice for the same factory and checks that the host's root provider was asked
 * exactly once.
 */
#include <cstdio>

#include "scenario.h"

namespace demo {

namespace {
constexpr yzo::clsid_t kTracerCategoryFilter = 0x2e5a24a3;
}

int RunLegacyRoot(Context& context) {
  refhost::Tracer& tracer = context.host.tracer();
  refhost::legacy::GRootProvider& provider = context.host.rootProvider();
  tracer.Clear();
  const auto asked = [&] { return provider.failures().Calls(); };
  const std::uint32_t before = asked();
  const refhost::Module::FactoryAnswer first =
      context.module.GetFactory(&context.host.locator(), kTracerCategoryFilter);
  std::printf("first factory call: %s\n", ResultText(first.result).c_str());
  // The earlier count only decides whether this note is printed.
  if (asked() == before) std::printf("  (the legacy root was set up by an earlier call of this run)\n");
  PrintTraceLines(tracer, "    ");
  const refhost::Module::FactoryAnswer second =
      context.module.GetFactory(&context.host.locator(), kTracerCategoryFilter);
  std::printf("second factory call: %s\n", ResultText(second.result).c_str());
  PrintTraceLines(tracer, "    ");
  std::printf("the root provider was asked %u time(s)\n", asked());
  // The count runs over the provider's whole life, not from the start of this scenario, so the
  // check also holds when an earlier scenario caused the set-up.
  return first.result == yzo::eOk && second.result == yzo::eOk && asked() == 1 ? 0 : 1;
}

}  // namespace demo
