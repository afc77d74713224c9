#pragma once

#include <support.h>

#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <glide/release.h>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace glide {
inline void PrintTo(const Release& release, std::ostream* out) {
    *out << "{" << release.version << ", " << release.build << "}";
}
} // namespace glide

namespace testsupport {

// A certificate authority made for this test program, and a certificate for 127.0.0.1 that it
// signed; made with openssl on first use.
struct TestCertificates {
    std::string authority; // PEM files
    std::string certificate;
    std::string key;
    QList<QSslCertificate> trusted() const;
};
const TestCertificates& testCertificates();

// manifest_server.py on a free port of 127.0.0.1, serving the cases the test writes.
class ManifestServer {
public:
    ManifestServer();

    // The site address whose "/release.json" is answered as `name`'s case.
    QUrl base(const QString& name) const;
    // Writes the answer for requests of case `name`; a later call replaces it.
    void serve(const QString& name, const QJsonObject& answer);
    // Makes the gate file of a case that waits for it.
    void open(const QString& gate);

    // The log's entries of one event ("received" or "done"), of one case or all.
    QList<QJsonObject> log(const QString& event, const QString& name = {}) const;
    // Waits until the log holds `count` such entries.
    bool waitForLog(const QString& event, const QString& name, int count, int ms = 10000) const;

private:
    TempDir m_root;
    std::optional<Process> m_process;
    int m_port = 0;
};

// The manifest's JSON text.
QString manifest(const QString& version, int64_t build);

} // namespace testsupport
