#pragma once

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/shared_values.h"
#include "download/worker_pool.h"
#include "platform/directory_lock.h"
#include "platform/http_backend.h"
#include "regex/regex_object.h"

// One running instance of the program: it owns the main window with its
// controls, the regex object, the worker pool, the HTTP backend and the
// shared values, and wires the controls' events to the system's routines.
// The desktop services are the caller's (the Qt view or the headless
// stand-in) and must outlive the application. Several instances, each with
// its own program directory, can live in one process.
//
// An instance holds its lock directory for its whole life (an advisory lock:
// the program directory, or the user's when the program is installed), so
// that no second copy works in the same tmp/.
// An instance that cannot start (see startRefusal) does nothing at start-up
// but say why.
class Application {
 public:
  // `http` configures the HTTP stack (tests trust their own certificate
  // authority and shorten time-outs through it; the program passes nothing).
  // `environment` says where an installed program keeps the user's files
  // (see ProgramFolders); a portable one does not look at it.
  Application(Text programDirectory, Desktop& desktop, TranscoderSource transcoder,
              HttpBackendOptions http = {}, const UserEnvironment& environment = {});
  // Ends background work and waits for it (see WindowDestroyed).
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Why this instance must not start, empty when it may: its program
  // directory is unknown or the file system's root (tmp/ would be the
  // system's /tmp), an installed program finds no home directory, or another
  // instance, in this process or another, holds the same lock directory.
  const Text& startRefusal() const { return startRefusal_; }

  // The window-created steps, on the window thread before the first input:
  // settings, transcoder check, tmp clean-up, progress bar placement, focus.
  // tmp/ is emptied only under the program directory's lock (a file system
  // without such locks keeps it as it is). When the start is refused, shows
  // the reason in a message box instead, does none of the steps and returns
  // false.
  bool WindowCreated();

  // The window is about to be destroyed (never refused): ends the
  // transcoder process this program started, cancels network transfers and
  // waits until every background thread has finished. Idempotent.
  void WindowDestroyed();

  MainWindow& window() { return window_; }
  AppContext& context() { return context_; }
  SharedValues& shared() { return shared_; }
  WorkerPool& pool() { return pool_; }
  HttpBackend& http() { return http_; }

 private:
  void WireEvents();

  // Declared first so that it is released last, when nothing of this
  // instance works in the program directory any more.
  DirectoryLock lock_;
  MainWindow window_;
  SharedValues shared_;
  HttpBackend http_;
  RegexObject regex_;
  // Declared last so that it is destroyed first: its workers use everything
  // above.
  WorkerPool pool_;
  AppContext context_;
  Text startRefusal_;
  bool destroyed_ = false;
};
