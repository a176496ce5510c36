// Helpers for UI tests: synthetic mouse and key input sent through the application (so the
// platform's key pre-translation sees it), a temporary resource module, and a top-level
// host window to put child windows in.
#pragma once

#include "framework/core/resources.h"
#include "framework/ui/wnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

namespace uitest {

inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint pos,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons held = Qt::NoButton)
{
    Qt::MouseButtons buttons = held;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        buttons |= button;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, button, pos, modifiers);
    SendMouse(w, QEvent::MouseButtonRelease, button, pos, modifiers);
}

inline void DoubleClick(QWidget* w, QPoint pos)
{
    Click(w, pos);
    SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton, pos);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, pos);
}

inline void MoveMouse(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::NoButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, pos, modifiers, held);
}

// A key press and release sent to the widget (normally the focused one).
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(w, &release);
}

// A folder added at the front of the resource chain for the life of the object.
class CTempResourceModule {
public:
    CTempResourceModule() { AfxAddResourceModule(m_dir.path(), true); }
    ~CTempResourceModule() { AfxRemoveResourceModule(m_dir.path()); }
    CTempResourceModule(const CTempResourceModule&) = delete;
    CTempResourceModule& operator=(const CTempResourceModule&) = delete;

    // Writes kind/name (for example "menus/900.json") and returns its path.
    QString Add(const QString& relativePath, const QByteArray& content)
    {
        const QString path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A shown top-level window of the given client size, the parent of the windows under test.
class CHostWnd : public CWnd {
public:
    explicit CHostWnd(int width = 400, int height = 300)
    {
        CreateEx(0, QStringLiteral("host"), WS_VISIBLE, CRect{0, 0, width, height}, nullptr, 0);
        GetWidget()->activateWindow();
        QApplication::setActiveWindow(GetWidget());
    }
};

} // namespace uitest
