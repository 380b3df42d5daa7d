/*
 * Serves an agreement of five texts and records the choices confirmed for it. SetAgreement
 * supplies the texts that GetCurrentZunAgreement copies out, and each ConfirmZunServices call adds
 * one list that Confirmed returns. A mutex guards both, while the failure points are checked
 * before it is taken.
 */
#include "host/product/zun_agreement.h"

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

yzo::result_t ZunAgreementService::GetCurrentZunAgreement(ZunAgreement* agreement) {
  if (const yzo::result_t failure = m_failures[Operation::kGetAgreement].Check()) return failure;
  if (!agreement) return yzo::eInvalidArgument;
  std::lock_guard<std::mutex> lock(m_mutex);
  try {
    // The order must match the array given to SetAgreement: indexes 0 to 2 are the texts, 3 the
    // requests agreement id and 4 the statistics agreement id.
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
  // Each id is copied into a string of its own, so the record does not depend on the caller's
  // vector after the call.
  for (const ZunServiceChoice& c : choices) list.push_back({c.service, std::u16string(c.agreementId.view()), c.choice});
  std::lock_guard<std::mutex> lock(m_mutex);
  // One call makes one entry, even when its list is empty.
  m_confirmed.push_back(std::move(list));
  return yzo::eOk;
}

}  // namespace refhost
