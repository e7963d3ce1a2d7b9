#pragma once

#include "app/main_form.h"
#include "serial/recording_port_backend.h"
#include "tests/app/recording_dialogs.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The main window in a program folder of its own, its ports on a recorded line (or whatever a test hands
// in), its boxes and file dialogs recorded. Operator actions go through the controls as a click would.
class MainFormRig : public ::testing::Test {
protected:
    QString Folder() const { return dir.path() + u'/'; }
    QString IniPath() const { return dir.filePath(QStringLiteral("KDT350Update.ini")); }
    QString LogPath() const { return dir.filePath(QStringLiteral("KDT350Update.log")); }

    void WriteIni(const QByteArray& content) const { WriteFile(IniPath(), content); }
    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteFile(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // An image of that many 256-byte pages in the program folder.
    QString WriteImage(int pages, const QString& name = QStringLiteral("images/fw.enc")) const {
        return WriteImageFile(dir.filePath(name), pages);
    }

    // Every port the window opens is the recorded line; the names asked for are kept.
    PortBackendFactory RecordedPorts() {
        return [this](const QString& portName) -> std::unique_ptr<PortBackend> {
            openedPorts.append(portName);
            return std::make_unique<RecordingPortBackend>(line);
        };
    }

    TMainForm& MakeForm(PortBackendFactory ports = {}) {
        form = std::make_unique<TMainForm>(FileLocations::InOneFolder(dir.path()), dialogs,
                                           ports ? std::move(ports) : RecordedPorts(), clock);
        return *form;
    }

    template <typename Widget = QWidget> Widget* Find(const char* name) const {
        Widget* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void Click(const char* name) const { Find<QAbstractButton>(name)->click(); }
    void Choose(const char* comboName, int index) const {
        QComboBox* combo = Find<QComboBox>(comboName);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void ClickSendingMode(int item) const {
        Find<QWidget>("Rgp_Odesilani")->findChildren<QAbstractButton*>().at(item)->click();
    }
    void ChooseImage(const QString& path) {
        dialogs.fileAnswer = path;
        Click("Btn_Soubor");
    }

    // Real time, but read as a PC up for 24.9 days would read it: bit 31 set, where a signed difference of
    // clock readings goes wrong, and the 32-bit wrap far ahead. No window test depends on the host's uptime.
    static constexpr MsTime kClockStart = 0x80001000u;
    const OffsetMillisecondClock clock{kClockStart};
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    std::shared_ptr<RecordedPortLine> line = std::make_shared<RecordedPortLine>();
    QStringList openedPorts;
    std::unique_ptr<TMainForm> form;
};
