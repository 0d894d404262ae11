#pragma once

// Drafts the practice's e-mail footer from a short description with the backend's AI text function
// ("gemini_text", operation "email_footer"). The answer is tidied before anyone sees it (code fences,
// scripts, layout and embedded-content tags removed, length capped); that tidying is no security boundary:
// an administrator may paste any footer HTML, and footers are rendered without scripts or remote loads.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;

class EmailFooterAiHelper {
public:
    static constexpr int kMaxInputLength = 600;
    static constexpr int kMaxFooterLength = 1500;

    explicit EmailFooterAiHelper(std::shared_ptr<BackendClient> client);

    // None for a blank description (nothing asked) or an answer without text; fails with the function's
    // status when it answers other than 200, and with any error on the way.
    QCoro::Task<std::optional<QString>> generateFooter(QString description);

    static QString clientSanitize(const QString& text);

private:
    std::shared_ptr<BackendClient> client_;
};
