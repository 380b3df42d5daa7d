/*
 * Describes FileInfo and UpdateInfo to the serializers as constant data: a descriptor points to a
 * field table, whose entries give the name, type, offset and size of a member, and to an
 * operations object. UpdateInfo reaches FileInfo through the vector helper of its files field. The
 * objects are constant-initialized, so they are ready before any dynamic initializer runs.
 */
#include "common/updater_records.h"

#include <cstddef>
#include <type_traits>

namespace updater {

static_assert(std::is_standard_layout_v<FileInfo> && std::is_standard_layout_v<UpdateInfo>);
// The checks pin the padding too: apply_reaction ends at 68 + 32 = 100, and apply_period is
// aligned up to 104. fix_name ends at 148, which rounds up to 152.
static_assert(sizeof(FileInfo) == 152);
static_assert(offsetof(FileInfo, filename) == 0);
static_assert(offsetof(FileInfo, path) == 32);
static_assert(offsetof(FileInfo, status) == 64);
static_assert(offsetof(FileInfo, apply_reaction) == 68);
static_assert(offsetof(FileInfo, apply_period) == 104);
static_assert(offsetof(FileInfo, file_type) == 112);
static_assert(offsetof(FileInfo, fix_name) == 116);
static_assert(sizeof(UpdateInfo) == 56);
static_assert(offsetof(UpdateInfo, files) == 0);
static_assert(offsetof(UpdateInfo, component) == 16);
static_assert(offsetof(UpdateInfo, release_date) == 48);

namespace {

using yzo::SerField;

constinit yzo::SerObjDescriptorImpl<FileInfo> s_fileInfoOperations;
constinit yzo::SerObjDescriptorImpl<UpdateInfo> s_updateInfoOperations;
// Takes the address of the pointer g_fileInfoDescriptor, not its value, so the helper can be built
// before the descriptor is defined further down.
constinit yzo::SerVectorHelperImpl<yzo::types::vector_t<FileInfo>> s_filesHelper(&g_fileInfoDescriptor);

// The descriptor stores no field count, so the end entry must stay last. A new member needs an
// entry here and a matching offset check above.
constexpr yzo::SerFieldDescriptor kFileInfoFields[] = {
    SerField(yzo::eSerWideString, "filename", 0, offsetof(FileInfo, filename), sizeof(FileInfo::filename)),
    SerField(yzo::eSerWideString, "path", 0, offsetof(FileInfo, path), sizeof(FileInfo::path)),
    SerField(yzo::eSerUInt32, "status", 0, offsetof(FileInfo, status), sizeof(FileInfo::status)),
    SerField(yzo::eSerWideString, "apply_reaction", 0, offsetof(FileInfo, apply_reaction),
             sizeof(FileInfo::apply_reaction)),
    SerField(yzo::eSerUInt64, "apply_period", 0, offsetof(FileInfo, apply_period), sizeof(FileInfo::apply_period)),
    SerField(yzo::eSerUInt32, "file_type", 0, offsetof(FileInfo, file_type), sizeof(FileInfo::file_type)),
    SerField(yzo::eSerWideString, "fix_name", 0, offsetof(FileInfo, fix_name), sizeof(FileInfo::fix_name)),
    yzo::SerFieldTableEnd(),
};

constinit const yzo::SerFieldDescriptor kUpdateInfoFields[] = {
    SerField(FileInfo::kTypeId, "files", yzo::eSerFlagVector | yzo::eSerFlagRecordElements, offsetof(UpdateInfo, files),
             sizeof(UpdateInfo::files), &s_filesHelper),
    SerField(yzo::eSerWideString, "component", 0, offsetof(UpdateInfo, component), sizeof(UpdateInfo::component)),
    SerField(yzo::eSerUInt64, "release_date", 0, offsetof(UpdateInfo, release_date), sizeof(UpdateInfo::release_date)),
    yzo::SerFieldTableEnd(),
};

}  // namespace

// The header's extern declaration gives this const object external linkage; without that include
// it would be local to this source.
constinit const yzo::SerObjDescriptor kFileInfoDescriptor = {FileInfo::kTypeId, "FileInfo", sizeof(FileInfo),
                                                             kFileInfoFields, &s_fileInfoOperations};
constinit const yzo::SerObjDescriptor kUpdateInfoDescriptor = {0, "UpdateInfo", sizeof(UpdateInfo), kUpdateInfoFields,
                                                               &s_updateInfoOperations};
constinit const yzo::SerObjDescriptor* const g_fileInfoDescriptor = &kFileInfoDescriptor;

}  // namespace updater
