#pragma once
// Forwards a signal declared in QML to a C++ function.

#include <QObject>

#include <functional>
#include <utility>

namespace ui_shell {

class SignalRelay : public QObject {
  Q_OBJECT

 public:
  SignalRelay(std::function<void()> target, QObject* parent) : QObject(parent), target_(std::move(target)) {}

 public Q_SLOTS:
  void fire() {
    if (target_) target_();
  }

 private:
  std::function<void()> target_;
};

}  // namespace ui_shell
