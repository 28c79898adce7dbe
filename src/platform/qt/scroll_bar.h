#pragma once
// A Qt scroll bar that reports the user's scrolling as the layer's scroll
// codes and otherwise shows only the position the layer holds: like the
// system's bars, it does not move itself except under a dragged thumb.

#include <QScrollBar>
#include <functional>

#include "platform/backend.h"
#include "platform/window_state.h"

namespace pv::win::qt {

class ScrollBar final : public QScrollBar {
 public:
  // `report` gets a scroll code and, for the thumb codes, the position.
  using Report = std::function<void(WPARAM code, int thumb_pos)>;
  // `layer_state` gives the bar's state as the layer holds it now.
  using LayerState = std::function<ScrollBarState()>;

  ScrollBar(Qt::Orientation orientation, QWidget* parent, Report report, LayerState layer_state);

  void show_state(const ScrollBarState& state);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void on_action(int action);
  void end_scroll();

  Report report_;
  LayerState layer_state_;
  bool scrolling_ = false;  // an action since the last SB_ENDSCROLL
};

}  // namespace pv::win::qt
