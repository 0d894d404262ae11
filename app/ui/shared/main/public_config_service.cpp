/*
 * Calls the backend function, reduces its answer to three booleans and notifies listeners when one
 * of them differs. A failed call leaves the flags as they were, whereas an answer without usable
 * fields sets them to false.
 */
#include "app/ui/shared/main/public_config_service.h"

#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

bool isTrue(const Row& config, const char* key)
{
    // A missing key, a null or a non-boolean such as the text "true" counts as false.
    const auto found = config.find(key);
    return found != config.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

PublicConfigService::PublicConfigService(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<void> PublicConfigService::refresh()
{
    // These copies live in the coroutine frame, so they outlast the service if it is destroyed
    // during the await.
    const std::shared_ptr<BackendClient> client = client_;
    const LifeGuard::Token alive = alive_.token();
    Row answer;
    try {
        answer = co_await client->rpc(u"get_lumrik_public_config"_s, Row::object());
    } catch (...) {
        devLog(u"get_lumrik_public_config fehlgeschlagen: "_s + describeError(std::current_exception()));
        co_return;
    }
    // The service may be gone after the await, so no member may be touched before this check.
    if (!alive)
        co_return;
    Row config = Row::object();
    if (answer.is_object())
        config = answer;
    else if (answer.is_array() && !answer.empty() && answer.front().is_object())
        config = answer.front();
    const bool hideBank = isTrue(config, "hide_bank_connection");
    const bool hideEmail = isTrue(config, "hide_email_domain");
    const bool testPractice = isTrue(config, "is_test_practice");
    if (hideBank == hideBankConnection_ && hideEmail == hideEmailDomain_ && testPractice == isTestPractice_)
        co_return;
    // All three are stored before notifying, so a listener never sees old and new flags mixed.
    hideBankConnection_ = hideBank;
    hideEmailDomain_ = hideEmail;
    isTestPractice_ = testPractice;
    notifyListeners();
}
