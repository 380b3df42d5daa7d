// The report event id and severity converters.
#include "reporting/report_localization/event_ids.h"

OVALUNE_DEFINE_ENUM_TEXTS(enNotifySeverity, OVALUNE_NOTIFY_SEVERITY_MEMBERS, 6, ToFlagsString)
OVALUNE_DEFINE_ENUM_TEXTS(enNotifyIds, OVALUNE_NOTIFY_IDS_MEMBERS, 219, ToFlagsString)
