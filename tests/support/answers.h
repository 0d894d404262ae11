#pragma once

#include <QCoro/QCoroTask>

namespace lumrik::test {

// A task that is done at once with `value`: a question (offline? may leave?) answered without waiting.
inline QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

} // namespace lumrik::test
