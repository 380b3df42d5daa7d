/*
 * Turns state changes from three sources into OnComponentStatusChanged calls to the subscribers:
 * profile messages, encryption messages and ZUN access events. Messages enter at
 * ProfileMsgReceive; ZUN access events come through a proxy to OnStateChanged. Each path keeps the
 * last status it saw under a lock of its own, drops repeats, and calls Publish after leaving that
 * lock. The constructor takes the starting state before it subscribes; the destructor unsubscribes
 * before it lets the proxy and the dispatcher go. Once the stop message sets m_stop, encryption
 * and ZUN access events are skipped.
 */
#include "ovalune_lib/component_status_provider/component_status_change_events_impl.h"

#include "common/task_profile_records.h"
#include "ovalune_lib/component_status_provider/component_status_provider_impl.h"
#include "platform/varnel_root.h"
#include "platform/vn_yzo.h"
#include "yzo/boundary.h"
#include "yzo/check.h"
#include "yzo/exception.h"
#include "yzo/trace.h"

namespace product::facade::component_status_provider {
namespace {

using product_platform::IMessageDispatcher;

constexpr char kSource[] = "component_status_change_events_impl";
constexpr char kConstructor[] =
    "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::ComponentStatusChangeEventsImpl: ";
constexpr char kDestructor[] =
    "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::~ComponentStatusChangeEventsImpl: ";
constexpr char kProfileMsgReceive[] =
    "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::ProfileMsgReceive: ";
constexpr char kOnProfileStateChanged[] =
    "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::OnProfileStateChanged: ";
constexpr char kOnEncryptionStateChanged[] =
    "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::OnEncryptionStateChanged: ";
constexpr char kOnStateChanged[] =
    "product::facade::component_status_provider::ComponentStatusChangeEventsImpl::OnStateChanged: ";

constexpr std::uint32_t kProfileMessages = 0xc5f5a72e;
constexpr std::uint32_t kMsgStateChanged = 0x1000;
constexpr std::uint32_t kMsgEnabledChanged = 0x1004;
constexpr std::uint32_t kMsgSettingsChanged = 0x1005;
constexpr std::uint32_t kProductMessages = 0x2937151d;
constexpr std::uint32_t kMsgProductStop = 0xcde441e7;
constexpr std::uint32_t kEncryptionMessages[] = {0x1281f94d, 0x17e5e950};
constexpr char kZunSettingsProfile[] = "ZunInfoProvider";
constexpr char kZun[] = "ZUN";
constexpr std::uint32_t kZunAccessDisabled = 2;

// The encryption record's entries: their component ids and trace texts.
struct EncryptionEntry {
  const char* id;
  const char* changed;
};
// Matched by position with the entries of the encryption status record: a change in entries[1] is
// published as DiskEncryption. Reordering this table would report a status under another
// component's id.
constexpr EncryptionEntry kEncryptionEntries[] = {
    {"FileEncryption", "FLE setting was changed. status:"},
    {"DiskEncryption", "FDE setting was changed. status:"},
    {"RemovableDeviceEncryption", "RD setting was changed. status:"},
};

// An encryption component's status on the clients' scale; another value throws.
std::uint32_t ConvertEncryptionStatus(std::uint32_t status) {
  switch (status) {
    case 0: return eComponentNotInstalled;
    case 1: return eComponentRunning;
    case 2:
    case 4: return eComponentDisabled;
    case 3: return eComponentFailed;
    case 5: return eComponentUnknown;
    default: throw yzo::CheckFailedException(kSource, __LINE__) << "Invalid status: " << status;
  }
}

// The size is compared before the buffer is treated as a cSerializable, and the type is checked
// before the cast to cProfileBase. A null buffer, another size or another type throws
// eTypeMismatch.
const cProfileBase* ProfilePayload(const IMessageDispatcher::Message& message) {
  const auto* payload =
      message.size == varnel::kSerializableSize ? static_cast<const cSerializable*>(message.buffer) : nullptr;
  if (!payload || !payload->IsBasedOn(cProfileBase::kSerId))
    throw yzo::ResultCodeException(kSource, __LINE__, yzo::eTypeMismatch);
  return static_cast<const cProfileBase*>(payload);
}

}  // namespace

// Shares its lock with OnStateChanged, which holds it during the target's call. SetTarget(nullptr)
// therefore waits for an event in progress on another thread, and once it returns the old target
// is not called again.
void detail::ZunAccessStateEventsProxy::SetTarget(product::zun::IZunAccessStateEvents* target) noexcept {
  yzo::CriticalSectionGuard guard(m_lock);
  m_target = target;
}

yzo::result_t detail::ZunAccessStateEventsProxy::OnStateChanged(const std::uint32_t& state) {
  yzo::CriticalSectionGuard guard(m_lock);
  return m_target ? m_target->OnStateChanged(state) : yzo::eFalse;
}

ComponentStatusChangeEventsImpl::ComponentStatusChangeEventsImpl(yzo::IServiceLocator* locator)
    : m_locator(locator), m_services(locator), m_taskManager(locator) {
  m_profiles.max_load_factor(1.0f);
  m_profiles.rehash(8);
  const yzo::TraceScope<yzo::eTraceInfo> scope(Tracer(), kConstructor);

  component_info::ComponentIds ids;
  const yzo::result_t listed = m_services.Get<IComponentStatusProvider>()->GetComponentList(ids);
  if (yzo::Failed(listed))
    throw yzo::CheckResultFailedException(kSource, __LINE__, listed) << "GetComponentList failed.";
  YZO_TRACE(Tracer(), yzo::eTraceInfo) << kConstructor << "profiles to monitor: " << ComponentIdList{ids};
  // Only the ids listed here are watched: OnProfileStateChanged looks ids up but adds none, so a
  // profile that appears later is skipped.
  for (const auto& id : ids) m_profiles.emplace(std::string(id.view()), LastStatus{});

  const yzo::result_t read =
      m_services.Get<product::encryption_common::IEncryptionStatusProvider>()->GetStatus(&m_encryption);
  if (yzo::Failed(read))
    throw yzo::CheckResultFailedException(kSource, __LINE__, read) << "IEncryptionStatusProvider->GetStatus failed.";

  m_messageDispatcher = product_platform::CreateMessageDispatcher(m_taskManager.GetTaskManager());
  const auto subscribe = [&](std::uint32_t msgClass) {
    auto& subscription = m_subscriptions.emplace_back();
    // The handler holds a plain this, so the subscriptions must end before the object does.
    m_messageDispatcher->Subscribe(subscription, g_root, 0, IMessageDispatcher::kKindTarget, msgClass,
                                   [this](IMessageDispatcher::Message& message) { return ProfileMsgReceive(message); },
                                   {});
  };
  subscribe(kProfileMessages);
  subscribe(kProductMessages);
  for (const std::uint32_t msgClass : kEncryptionMessages) subscribe(msgClass);

  try {
    m_zunAccessStateEventsProxy = yzo::intrusive_ptr<detail::ZunAccessStateEventsProxy>::attach(
        yzo::Object<detail::ZunAccessStateEventsProxy, yzo::LocatorObjectFactory>::Create(m_locator.get()));
  } catch (...) {
    throw yzo::CheckResultFailedException(kSource, __LINE__, yzo::CurrentExceptionToResult())
        << kConstructor << "Cannot create ZunAccessStateEventsProxyObject";
  }
  // Set before subscribing, so that an event arriving during Subscribe already finds its target.
  m_zunAccessStateEventsProxy->SetTarget(this);
  try {
    // A thrown failure and a returned one are brought to one result code, so both leave by the
    // same exception.
    yzo::result_t subscribed = yzo::eOk;
    try {
      const auto source = yzo::GetInterface<product::zun::IZunAccessStateEventsSubscription>(m_locator.get());
      subscribed = m_zunAccessStateSubscriber.Subscribe(source.get(), m_zunAccessStateEventsProxy.get());
    } catch (...) {
      subscribed = yzo::CurrentExceptionToResult();
    }
    if (yzo::Failed(subscribed))
      throw yzo::CheckResultFailedException(kSource, __LINE__, subscribed)
          << kConstructor << "Cannot subscribe product::zun::IZunAccessStateEventsSubscription";
    // Catches encryption changes that came after m_encryption was first read but before the
    // subscriptions stood. A failure here also ends the construction.
    OnEncryptionStateChanged();
  } catch (...) {
    // The proxy may outlive this failed construction in the host's hands.
    m_zunAccessStateEventsProxy->SetTarget(nullptr);
    throw;
  }
}

ComponentStatusChangeEventsImpl::~ComponentStatusChangeEventsImpl() {
  yzo::CallWithBoundary(Tracer(), kDestructor, [&] {
    // Messages are cut off first, since their handler uses members that are released below; the
    // dispatcher goes last. The boundary keeps an exception from leaving the destructor.
    for (auto& subscription : m_subscriptions) product_platform::UnsubscribeAll(subscription);
    if (yzo::Failed(m_zunAccessStateSubscriber.Unsubscribe()))
      YZO_TRACE(Tracer(), yzo::eTraceError) << kDestructor << "m_zunAccessStateSubscriber.Unsubscribe failed.";
    // A late event reaching the proxy finds no target and answers 1.
    if (m_zunAccessStateEventsProxy) m_zunAccessStateEventsProxy->SetTarget(nullptr);
    m_zunAccessStateEventsProxy.reset();
    m_messageDispatcher.reset();
  });
}

int ComponentStatusChangeEventsImpl::ProfileMsgReceive(IMessageDispatcher::Message& message) {
  return static_cast<int>(yzo::CallWithBoundary(Tracer(), kProfileMsgReceive, [&] {
    YZO_TRACE(Tracer(), yzo::eTraceInfo) << kProfileMsgReceive << "msg_cls_id = 0x" << yzo::trace::hex(message.msgClass)
                                         << ", msg_id = 0x" << yzo::trace::hex(message.msgId);
    if (message.msgClass == kProductMessages) {
      if (message.msgId != kMsgProductStop) return;
      YZO_TRACE(Tracer(), yzo::eTraceInfo) << kProfileMsgReceive << " Product is going to stop!";
      m_stop.exchange(true);
      return;
    }
    // The payload is not read: any message of these classes only prompts a fresh read of the whole
    // status record.
    if (message.msgClass == kEncryptionMessages[0] || message.msgClass == kEncryptionMessages[1])
      return OnEncryptionStateChanged();
    if (message.msgClass != kProfileMessages) return;
    // The id is tested before the payload is touched, because ProfilePayload throws on a payload
    // of another kind, while messages with other ids are simply ignored.
    if (message.msgId == kMsgStateChanged || message.msgId == kMsgEnabledChanged) {
      yzo::types::basic_string_t<char> name;
      vn_yzo::VarnelStringToStdString(name, ProfilePayload(message)->m_sName);
      return OnProfileStateChanged(std::string(name.view()));
    }
    // A settings change of the profile "ZunInfoProvider" is handled as a change of the component
    // "ZUN"; settings changes of other profiles have no effect.
    if (message.msgId == kMsgSettingsChanged && ProfilePayload(message)->m_sName.Equals(kZunSettingsProfile))
      OnProfileStateChanged(kZun);
  }));
}

void ComponentStatusChangeEventsImpl::OnProfileStateChanged(const std::string& id) {
  YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnProfileStateChanged << "profile: " << id;
  std::uint32_t status = 0;
  {
    // Held across the query and the comparison, so two messages for one id on different threads
    // cannot store an older status over a newer one. A failed query throws before the stored
    // status is touched.
    yzo::CriticalSectionGuard guard(m_profilesLock);
    const auto found = m_profiles.find(id);
    if (found == m_profiles.end()) {
      YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnProfileStateChanged << "Skip profile: " << id;
      return;
    }
    const yzo::result_t r =
        m_services.Get<IComponentStatusProvider>()->GetComponentStatus(yzo::types::basic_string_t<char>(id), status);
    if (yzo::Failed(r))
      throw yzo::CheckResultFailedException(kSource, __LINE__, r) << "GetComponentStatus " << id << " failed";
    YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnProfileStateChanged << "profile: " << id << ", newStatus: " << status;
    LastStatus& last = found->second;
    // Until known is set, the status read is published whatever it is; after that,
    // eComponentRunning followed by eComponentRunning stops here.
    if (last.known && last.status == status) {
      YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnProfileStateChanged << "profile: " << id << ", status: " << status
                                           << " was not changed. Skip notification.";
      return;
    }
    last = {status, true};
  }
  Publish(id.c_str(), status);
}

void ComponentStatusChangeEventsImpl::OnEncryptionStateChanged() {
  if (m_stop) {
    YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnEncryptionStateChanged << "Product is going to stop. Skip event";
    return;
  }
  YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnEncryptionStateChanged;
  product::encryption_common::EncryptionStatusRecord fresh{};
  const yzo::result_t r = m_services.Get<product::encryption_common::IEncryptionStatusProvider>()->GetStatus(&fresh);
  if (yzo::Failed(r))
    throw yzo::CheckResultFailedException(kSource, __LINE__, r) << "IEncryptionStatusProvider->GetStatus failed";
  bool changed[std::size(kEncryptionEntries)] = {};
  {
    yzo::CriticalSectionGuard guard(m_encryptionLock);
    bool any = false;
    // The raw statuses are compared, so a move from 2 to 4 counts as a change and is published,
    // though both convert to eComponentDisabled. The inner assignment runs first and its value is
    // then merged into any.
    for (std::size_t i = 0; i < std::size(kEncryptionEntries); ++i)
      any |= changed[i] = fresh.entries[i].status != m_encryption.entries[i].status;
    if (any) {
      YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnEncryptionStateChanged << "Some encryption settings was changed";
      m_encryption = fresh;
    }
  }
  // An entry whose status cannot be converted is skipped; the others are published all the same.
  yzo::result_t failure = yzo::eOk;
  // With 1, 1, 1 stored and 1, 2, 9 fresh, FileEncryption is passed over, DiskEncryption goes out
  // as eComponentDisabled, and 9 fails the conversion. The 9 is already in m_encryption by then,
  // so that entry is not tried again until its status changes.
  for (std::size_t i = 0; i < std::size(kEncryptionEntries); ++i) {
    if (!changed[i]) continue;
    std::uint32_t status = 0;
    const yzo::result_t converted = yzo::CallWithBoundary(
        Tracer(), kOnEncryptionStateChanged, [&] { status = ConvertEncryptionStatus(fresh.entries[i].status); });
    if (yzo::Failed(converted)) {
      failure = converted;
      continue;
    }
    YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnEncryptionStateChanged << kEncryptionEntries[i].changed
                                         << fresh.entries[i].status;
    Publish(kEncryptionEntries[i].id, status);
  }
  // Raised only after the loop, with the code of the last failure. For a message it becomes the
  // result of ProfileMsgReceive.
  if (yzo::Failed(failure))
    throw yzo::ResultCodeException(kSource, __LINE__, failure, "an encryption status could not be converted");
}

yzo::result_t ComponentStatusChangeEventsImpl::OnStateChanged(const std::uint32_t& state) {
  return yzo::CallWithBoundary(Tracer(), kOnStateChanged, [&] {
    if (m_stop) {
      YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnStateChanged << "Product is going to stop. Skip event";
      return;
    }
    // Only 2 gives eComponentDisabled; each other value, 0 or 7 alike, gives eComponentRunning.
    const std::uint32_t status = state == kZunAccessDisabled ? eComponentDisabled : eComponentRunning;
    YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnStateChanged << " newState: " << status;
    bool unchanged = false;
    {
      // m_zun is separate from the "ZUN" entry that OnProfileStateChanged uses, so each path drops
      // only its own repeats and the same status can be published once by each.
      yzo::CriticalSectionGuard guard(m_zunLock);
      unchanged = m_zun.known && m_zun.status == status;
      m_zun = {status, true};
    }
    if (unchanged) {
      YZO_TRACE(Tracer(), yzo::eTraceInfo) << kOnStateChanged << " state was not changed. Current state: " << status;
      return;
    }
    Publish(kZun, status);
  });
}

// Calls the subscribers one after another on the thread that brought the event. The callers have
// left their status locks by now, but an access event that came through the proxy still runs under
// the proxy's lock.
void ComponentStatusChangeEventsImpl::Publish(const char* id, std::uint32_t status) {
  const yzo::types::basic_string_t<char> component(id);
  Dispatcher::SubscriberIterator it(*this);
  while (it.MoveNext()) it.Current()->OnComponentStatusChanged(component, status);
}

}  // namespace product::facade::component_status_provider
