#include "scenario.h"

namespace demo {

int RunComponents(Context& context) { return RunTaskStatistics(context); }

}  // namespace demo
