/*
 * Serves the current agreement, records confirmations and judges whether the user must be asked
 * again. ConfirmZunServices feeds two stores: the full history, and the latest yes-or-no choice
 * per service. CheckZunAgreement compares the second store with the ids set by SetAgreement, so a
 * new id there makes earlier choices outdated without touching them.
 */
#include "host/product/zun_agreement_service.h"

#include <new>

namespace refhost {

void ZunAgreementService::SetAgreement(std::array<std::u16string, 5> texts) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_texts = std::move(texts);
}

std::vector<std::vector<ZunAgreementService::Choice>> ZunAgreementService::Confirmed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_confirmed;
}

std::map<std::uint32_t, ZunAgreementService::Choice> ZunAgreementService::Kept() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kept;
}

// Answers eFalse when services 0 and 1 both have a kept choice for the current id, declined ones
// included, and eOk when the user has to be asked. changed is written only with eOk.
yzo::result_t ZunAgreementService::CheckZunAgreement(bool* changed) {
  if (const yzo::result_t failure = m_failures[Operation::kCheck].Check()) return failure;
  if (!changed) return yzo::eInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Service 0 is measured against the requests id at index 3, service 1 against the statistics id
  // at index 4, the same positions GetCurrentZunAgreement reads.
  const std::u16string* current[2] = {&m_texts[3], &m_texts[4]};
  bool allCurrent = true;
  for (std::uint32_t service = 0; service < 2; ++service) {
    const auto it = m_kept.find(service);
    allCurrent = allCurrent && it != m_kept.end() && it->second.agreementId == *current[service];
  }
  // Past this point changed only tells whether any choice is kept: with service 0 up to date and
  // service 1 missing it is true, with nothing kept it is false.
  if (allCurrent) return yzo::eFalse;
  *changed = !m_kept.empty();
  return yzo::eOk;
}

yzo::result_t ZunAgreementService::GetCurrentZunAgreement(ZunAgreement* agreement) {
  if (const yzo::result_t failure = m_failures[Operation::kGetAgreement].Check()) return failure;
  if (!agreement) return yzo::eInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  try {
    yzo::types::basic_string_t<char16_t>* fields[5] = {&agreement->texts[0], &agreement->texts[1], &agreement->texts[2],
                                                       &agreement->requestsAgreementId,
                                                       &agreement->statisticsAgreementId};
    for (std::size_t i = 0; i < 5; ++i)
      fields[i]->assign(m_texts[i].data(), static_cast<std::uint32_t>(m_texts[i].size()));
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

yzo::result_t ZunAgreementService::ConfirmZunServices(const yzo::types::vector_t<ZunServiceChoice>& choices) {
  if (const yzo::result_t failure = m_failures[Operation::kConfirm].Check()) return failure;
  std::vector<Choice> list;
  for (const ZunServiceChoice& c : choices)
    list.push_back({c.service, std::u16string(c.agreementId.view()), c.accepted});
  std::lock_guard<std::mutex> lock(m_mutex);
  // When a list names a service twice, the later valid choice wins. This loop has to run before
  // the list is moved into the history below.
  for (const Choice& c : list)
    if (c.accepted == 0 || c.accepted == 1) m_kept[c.service] = c;
  m_confirmed.push_back(std::move(list));
  return yzo::eOk;
}

}  // namespace refhost
