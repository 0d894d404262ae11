# One precompiled header set for the heavy third-party headers every target includes.
set(LUMRIK_PCH_HEADERS
  <chrono> <functional> <memory> <optional> <string> <vector> <map> <exception>
  <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QObject> <QtCore/QTimer>
  <QtCore/QDateTime> <QtCore/QCoreApplication>
  <nlohmann/json.hpp>
  <QCoro/QCoroTask>)
function(lumrik_pch target)
  target_precompile_headers(${target} PRIVATE ${LUMRIK_PCH_HEADERS})
endfunction()
