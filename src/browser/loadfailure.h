#pragma once

#include <QString>
#include <QWebEngineLoadingInfo>

// The server could not be reached, as opposed to answering with an error or a bad certificate.
bool isUnreachable(QWebEngineLoadingInfo::ErrorDomain domain);

// What went wrong in words, then the engine's code.
QString failureInWords(const QWebEngineLoadingInfo &info);
