#pragma once

// Where server functions run on this side: the embedded backend, the PostgreSQL engine, or the practice
// server process in front of that engine. The composition root registers the functions it builds (the mail
// functions among them) through this, whichever of them it has. A device of a practice server has none: its
// functions run on the server.

#include <functional>

#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/values/row.h"

class FunctionContext; // the running backend's context of one call (backend/function_registry.h)
struct MailFunction;   // backend/mail_function.h

using ServerFunction = std::function<FunctionResponse(FunctionContext& context, const Row& body)>;

class ServerFunctionHost {
public:
    virtual ~ServerFunctionHost() = default;

    virtual void registerServerFunction(const QString& name, ServerFunction function) = 0;
    // A mail function takes the place of a server function of the same name.
    virtual void registerMailFunction(const QString& name, MailFunction function) = 0;
    // Whether several devices share the data it serves: then their mails wait "queued" for the one delivery
    // step of the side that holds the mail server's password, instead of leaving at once.
    virtual bool sharesPractice() const = 0;
};

// The host of `backend`'s server functions when they run on this side; none when they run elsewhere.
inline ServerFunctionHost* functionHostOf(BackendClient& backend)
{
    return dynamic_cast<ServerFunctionHost*>(&backend);
}
