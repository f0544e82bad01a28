// Set-up the embedded web engine needs before the application object exists.
#pragma once

class QWidget;

namespace kelm {

// Shares GL contexts with the web engine, has its pages drawn in software (so that a window holding one
// keeps flushing its own drawing straight to the screen) and, for a program running as root (containers,
// CI), turns off the renderer sandbox, which the engine refuses to start under root. Call before
// QApplication.
void prepareWebContent();

// Gives `window`, before it is first shown, the native surface the web engine's views draw through, so
// that a web page placed in it later (the dictation page warmed after start, a diagram) finds it ready.
// Without it Qt makes the window's native window again for that page: the window flickers, loses the
// focus and any move, resize or maximise made meanwhile, and the new one lacks the launch's startup id.
// Needed only while pages draw through the GPU (QT_QUICK_BACKEND chose it); otherwise it adds nothing.
void prepareWindowForWebContent(QWidget *window);

} // namespace kelm
