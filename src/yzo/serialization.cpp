/*
 * Answers each vector operation of the void helper with eNotSupported and leaves output parameters
 * unwritten, so callers must check the result before using them.
 */
#include "yzo/serialization.h"

namespace yzo {

result_t NoSerVectorHelperImpl<void>::Resize(void*, std::uint32_t) { return eNotSupported; }
result_t NoSerVectorHelperImpl<void>::Size(const void*, std::uint32_t*) { return eNotSupported; }
result_t NoSerVectorHelperImpl<void>::Element(void*, std::uint32_t, void**) { return eNotSupported; }
result_t NoSerVectorHelperImpl<void>::ElementDescriptor(const SerObjDescriptor**) { return eNotSupported; }
result_t NoSerVectorHelperImpl<void>::ElementSize(std::uint32_t*) { return eNotSupported; }

}  // namespace yzo
