/*
 * Forwards connector calls to the legacy task manager, which GetTaskManager supplies anew in each
 * operation. Each operation runs its body as a lambda inside CallWithLocatorBoundary, and the
 * check macros leave that lambda early, so outputs assigned after a check are untouched on
 * failure. Records travel as bytes: they are deserialized by serId, handed to the legacy call as
 * live objects and serialized back into the same vector. A missing profile is answered with
 * eNotFound and a warning wherever profile information is read, while other failures go through
 * the checks.
 */
#include "product_connector_facade/legacy_task_manager/legacy_task_manager_impl.h"

#include <string>

#include "common/task_profile_records.h"
#include "common/varnel_struct_serialization_utils.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/text.h"
#include "yzo/trace.h"

namespace product_connector_facade {

namespace {

constexpr char kSource[] = "legacy_task_manager_impl";

using bytes_t = yzo::types::vector_t<std::uint8_t>;
using name_t = yzo::types::basic_string_t<char>;

constexpr char kGetProfile[] = "product_connector_facade::LegacyTaskManagerImpl::GetProfile";
constexpr char kSysSendMessage[] = "product_connector_facade::LegacyTaskManagerImpl::SysSendMessage";
constexpr char kSetState[] = "product_connector_facade::LegacyTaskManagerImpl::SetState";
constexpr char kGetState[] = "product_connector_facade::LegacyTaskManagerImpl::GetState";
constexpr char kExit[] = "product_connector_facade::LegacyTaskManagerImpl::Exit";
// SetState compares this with the type stored in the profile record, not with the profile name the
// caller passed.
constexpr char16_t kModifyInstallation[] = u"modifyinst";
// The product's receivers of "the modification is going to stop".
constexpr std::uint32_t kModifyTaskGoingToStop = 0x7f8b7894;

// Pads the number to eight hex digits, so a name "X" with the value 0x1f gives "X 0x0000001f".
std::string WithValue(const char* name, std::uint32_t value) {
  return std::string(name) + " 0x" + ToHexString(value, 8);
}

// Turns an empty name into a null pointer for GetProfile. SetState and GetState pass c_str()
// directly, so there an empty name arrives as an empty string. The pointer is valid only while the
// name lives unchanged.
const char* OrNull(const name_t& name) noexcept { return name.empty() ? nullptr : name.c_str(); }

}  // namespace

// A null from TaskRequestText means that the value has no name. The number is still printed, which
// matters because SetState traces the request without rejecting unknown values.
std::string TaskRequestTraceText(std::uint32_t request) {
  const char* name = TaskRequestText(request);
  return WithValue(name ? name : "INVALID REQUESTED STATE", request);
}

std::string ProfileStateTraceText(std::uint32_t state) {
  const char* name = ProfileStateText(state);
  return WithValue(name ? name : "INVALID PROFILE STATE", state);
}

LegacyTaskManagerImpl::LegacyTaskManagerImpl(yzo::IServiceLocator* locator)
    : yzo::ComponentServices(locator), shared_utils::ScopedTmProvider(locator) {}

// The vector is both input and output: its bytes give the record its starting content,
// GetProfileInfo fills that record, and the result replaces the bytes.
yzo::result_t LegacyTaskManagerImpl::GetProfile(const name_t& profileName, std::uint32_t serId, bytes_t& structure) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&]() -> yzo::result_t {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kGetProfile << " begin. profile " << profileName << ", serId=" << yzo::trace::hex32(serId);
    // Done before the task manager is asked, so bytes that cannot be turned into a record of type
    // serId fail without any legacy call.
    const std::shared_ptr<cSerializable> record = DeserializeVarnelStruct(serId, structure);
    const VarnelObject tm = GetTaskManager();
    const varnel::result_t r = varnel::TaskManagerOps(tm).GetProfileInfo(tm, OrNull(profileName), record.get());
    // The legacy code is converted first, because eNotFound belongs to the yzo result codes. This
    // case has to be taken out before the check below, which would treat it as a general failure.
    if (vn_yzo::VarnelErrorToYzoResult(r) == yzo::eNotFound) {
      YZO_TRACE(GetTracer(), yzo::eTraceWarning)
          << yzo::CheckSite{kSource, __LINE__, "result != yzo::eNotFound", "bool"} << "result = false " << kGetProfile
          << " profile " << profileName << " was not found. serId=" << yzo::trace::hex32(serId);
      return yzo::eNotFound;
    }
    YZO_CHECK_LEGACY_MSG(r, std::string(kGetProfile) + " somethings gone wrong. profile=" + profileName.c_str() +
                                ", serId=0x" + ToHexString(serId, 8));
    // Reached only on success; on every earlier exit the caller still has the bytes it passed in.
    structure = SerializeVarnelStruct(*record);
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kGetProfile << " end.";
    return yzo::eOk;
  });
}

yzo::result_t LegacyTaskManagerImpl::SysSendMessage(std::uint32_t classId, std::uint32_t msgId, std::uint32_t serId,
                                                    bytes_t& data) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kSysSendMessage << " begin. classId=" << yzo::trace::hex32(classId) << " msgId=" << yzo::trace::hex32(msgId)
        << " serId=" << yzo::trace::hex32(serId);
    const VarnelObject tm = GetTaskManager();
    const std::string failed = std::string(kSysSendMessage) + " failed on sysSendMsg";
    // A non-zero serId means that data holds a serialized record. The receivers get the live
    // object, with kSerializableSize in place of a byte count, and their changes come back through
    // the serialization after the send.
    if (serId != 0) {
      const std::shared_ptr<cSerializable> record = DeserializeVarnelStruct(serId, data);
      YZO_CHECK_LEGACY_MSG(varnel::CommonOps(tm).sysSendMsg(varnel::Common(tm), classId, msgId, nullptr, record.get(),
                                                            varnel::kSerializableSize),
                           failed);
      data = SerializeVarnelStruct(*record);
    } else {
      // With serId 0 the bytes are passed as they are and receivers work directly on the vector's
      // buffer. The size argument then carries the address of this local, hence the cast, so the
      // local must outlive the send.
      std::uint32_t size = data.size();
      YZO_CHECK_LEGACY_MSG(varnel::CommonOps(tm).sysSendMsg(varnel::Common(tm), classId, msgId, nullptr, data.data(),
                                                            reinterpret_cast<varnel::msg_size_t>(&size)),
                           failed);
    }
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSysSendMessage << " end.";
  });
}

yzo::result_t LegacyTaskManagerImpl::SetState(const name_t& profileName, std::uint32_t state) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&]() -> yzo::result_t {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo)
        << kSetState << " begin. profileName=" << profileName << " state=" << TaskRequestTraceText(state);
    const VarnelObject tm = GetTaskManager();
    // The caller gives only a name, so the record has to be read first to learn the profile's
    // type. Other requests skip this extra query.
    if (state == TASK_REQUEST_STOP_FORCE_QZ) {
      cProfile profile(0);
      const varnel::result_t resultGetProfileInfo =
          varnel::TaskManagerOps(tm).GetProfileInfo(tm, profileName.c_str(), &profile);
      if (vn_yzo::VarnelErrorToYzoResult(resultGetProfileInfo) == yzo::eNotFound) {
        YZO_TRACE(GetTracer(), yzo::eTraceWarning)
            << yzo::CheckSite{kSource, __LINE__, "resultGetProfileInfo != yzo::eNotFound", "bool"} << "result = false "
            << kSetState << " profile " << profileName << " was not found.";
        return yzo::eNotFound;
      }
      YZO_CHECK_LEGACY_MSG(resultGetProfileInfo,
                           std::string(kSetState) + " somethings gone wrong. profile=" + profileName.c_str());
      // For this type the filled record is sent as a message and SetProfileState is not called. A
      // forced stop of a profile with another type falls through to the ordinary request below.
      if (profile.m_sType.Equals(kModifyInstallation)) {
        YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetState << " send vmc_MODIFY_TASK_GOING_TO_STOP.";
        YZO_CHECK_LEGACY_MSG(varnel::CommonOps(tm).sysSendMsg(varnel::Common(tm), kModifyTaskGoingToStop, 0, nullptr,
                                                              &profile, varnel::kSerializableSize),
                             std::string(kSetState) + " failed on sysSendMsg(vmc_MODIFY_TASK_GOING_TO_STOP)");
        return yzo::eOk;
      }
    }
    // A missing profile is not singled out here: for requests other than
    // TASK_REQUEST_STOP_FORCE_QZ its error goes through the check like any other failure.
    YZO_CHECK_LEGACY_MSG(varnel::TaskManagerOps(tm).SetProfileState(tm, profileName.c_str(), state, 0, 0, 0),
                         kSetState);
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kSetState << " end.";
    return yzo::eOk;
  });
}

yzo::result_t LegacyTaskManagerImpl::GetState(const name_t& profileName, std::uint32_t* state) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&]() -> yzo::result_t {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kGetState << " begin. profileName=" << profileName;
    // Tested before the legacy call, since the pointer is written without another test at the end.
    if (!state) throw yzo::InvalidArgumentException(kSource, __LINE__, "state is null");
    // The base record is enough here, as only m_nState is read from it; SetState uses cProfile,
    // from which it needs m_sType.
    cProfileBase profile;
    const VarnelObject tm = GetTaskManager();
    const varnel::result_t result = varnel::TaskManagerOps(tm).GetProfileInfo(tm, profileName.c_str(), &profile);
    if (vn_yzo::VarnelErrorToYzoResult(result) == yzo::eNotFound) {
      YZO_TRACE(GetTracer(), yzo::eTraceWarning)
          << yzo::CheckSite{kSource, __LINE__, "result != yzo::eNotFound", "bool"} << "result = false " << kGetState
          << " profile " << profileName << " was not found.";
      return yzo::eNotFound;
    }
    // The caller's state is written only after this check, so it keeps its old value when the
    // profile is missing or the query fails.
    YZO_CHECK_LEGACY_MSG(result, std::string(kGetState) + " somethings gone wrong. profile=" + profileName.c_str());
    *state = profile.m_nState;
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kGetState << " end. state=" << ProfileStateTraceText(*state);
    return yzo::eOk;
  });
}

yzo::result_t LegacyTaskManagerImpl::Exit(std::uint32_t code) {
  return yzo::CallWithLocatorBoundary(GetLocator(), "", [&] {
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kExit << " begin. code=" << code;
    // The code is passed on unchanged. The closing trace line appears only if the legacy Exit
    // returns, and returns success.
    YZO_CHECK_LEGACY(varnel::TaskManagerOps(GetTaskManager()).Exit(GetTaskManager(), code));
    YZO_TRACE(GetTracer(), yzo::eTraceInfo) << kExit << " end.";
  });
}

}  // namespace product_connector_facade
