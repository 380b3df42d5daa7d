#pragma once
// The host's product settings service (0x77ed233d): the product's settings records by type id and
// by section key, the list of sections, and the task statistics. It is the one interface behind
// every use of that id (the tray's product actions and dump setting, the on-demand statistics
// monitors): each operation the module calls has its slot here, the slots no caller fixes are
// placeholders the module never calls.
//
// Slots are counted from AddRef (0), so the first own operation is slot 3.
#include <cstddef>
#include <cstdint>

#include "yzo/anyptr.h"
#include "yzo/interfaces.h"
#include "yzo/types/basic_string.h"
#include "yzo/types/vector.h"

// One entry of the service's list of sections: 136 bytes. Only the type id and the two narrow
// texts are read by the module; the other fields are the host's.
struct SettingsSectionInfo {
  std::uint32_t typeId;
  yzo::types::basic_string_t<char> name;     // byte 4
  yzo::types::basic_string_t<char> section;  // byte 36
  yzo::types::basic_string_t<char16_t> title;
  std::uint8_t flag100;
  std::uint8_t flag101;
  std::uint32_t words104[4];
  std::uint32_t words120[4];
};
static_assert(sizeof(SettingsSectionInfo) == 136);
static_assert(offsetof(SettingsSectionInfo, name) == 4 && offsetof(SettingsSectionInfo, section) == 36 &&
              offsetof(SettingsSectionInfo, title) == 68 && offsetof(SettingsSectionInfo, flag100) == 100 &&
              offsetof(SettingsSectionInfo, words104) == 104 && offsetof(SettingsSectionInfo, words120) == 120);

struct IProductSettingsService : yzo::IObject {
  static constexpr yzo::iid_t iid = 0x77ed233d;
  // slot 3
  virtual yzo::result_t Reserved3() = 0;
  // slot 4: a copy of the stored record of typeId into record; reserved is 0.
  virtual yzo::result_t GetSettings(std::uint32_t typeId, yzo::anyptr& record, std::uint32_t reserved) = 0;
  // slot 5: stores a copy of record under its type id; reserved is 0.
  virtual yzo::result_t SetSettings(const yzo::anyptr& record, std::uint32_t reserved) = 0;
  // slot 6
  virtual yzo::result_t Reserved6() = 0;
  // slot 7: a copy of the record stored under the section key.
  virtual yzo::result_t GetSectionSettings(const yzo::types::basic_string_t<char>& section, yzo::anyptr& record) = 0;
  // slot 8: stores a copy of record under the section key.
  virtual yzo::result_t SetSectionSettings(const yzo::types::basic_string_t<char>& section,
                                           const yzo::anyptr& record) = 0;
  // slot 9: the sections the service knows; reserved is 0.
  virtual yzo::result_t GetSections(yzo::types::vector_t<SettingsSectionInfo>& sections, std::uint32_t reserved) = 0;
  // slots 10 to 13
  virtual yzo::result_t Reserved10() = 0;
  virtual yzo::result_t Reserved11() = 0;
  virtual yzo::result_t Reserved12() = 0;
  virtual yzo::result_t Reserved13() = 0;
  // slot 14: the statistics record of the task (its narrow name).
  virtual yzo::result_t GetTaskStatistics(const yzo::types::basic_string_t<char>& task, yzo::anyptr& statistics) = 0;
  // slot 15: whether statistics exist for the task.
  virtual yzo::result_t IsSupportedTaskStatistics(const yzo::types::basic_string_t<char>& task, bool& supported) = 0;
};

// The product's application settings record (type id 0x1d3e35bd), of which the module reads and
// writes single fields; the rest is carried as it is. Its size is our choice.
struct ApplicationSettings {
  static constexpr std::uint32_t kTypeId = 0x1d3e35bd;

  // The dump-writing group: its first byte is the flag (not 0: crash dumps are written), the rest
  // is carried along.
#pragma pack(push, 2)
  struct DumpWriting {
    std::uint32_t word0;
    std::uint16_t word4;
  };
#pragma pack(pop)

  std::uint8_t startWithSystem = 0;  // byte 0
  std::uint8_t bytes1[8] = {};
  std::uint8_t selfDefence = 0;  // byte 9
  std::uint8_t bytes10[0x90 - 10] = {};
  DumpWriting dumpWriting = {};  // byte 0x90
  std::uint8_t bytes150[10] = {};
};
static_assert(sizeof(ApplicationSettings::DumpWriting) == 6);
static_assert(sizeof(ApplicationSettings) == 160);
static_assert(offsetof(ApplicationSettings, selfDefence) == 9 && offsetof(ApplicationSettings, dumpWriting) == 0x90);

// The product's update settings record (type id 0x4ab9be17), kept per update section; the module
// changes only how updates run and carries the rest as it is. Its size is our choice.
struct UpdateSettings {
  static constexpr std::uint32_t kTypeId = 0x4ab9be17;
  // The mode value of automatic updates.
  static constexpr std::uint32_t kAutomatic = 2;

  std::uint8_t bytes0[108] = {};
  std::uint32_t mode = 0;  // byte 108
  std::uint8_t bytes112[16] = {};
};
static_assert(sizeof(UpdateSettings) == 128);
static_assert(offsetof(UpdateSettings, mode) == 108);
