/*
 * Turns Qt's slider actions and the bar's keys into scroll codes sent through report_, then puts
 * the bar back to the state that layer_state_ returns, so the bar only shows what the layer holds.
 * Only a dragged thumb follows the mouse, and the layer's state is shown again when the thumb is
 * released. scrolling_ records that an SB_ENDSCROLL is owed, which goes out on a mouse release or
 * on the last release of a key.
 */
#include "platform/qt/scroll_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/win_constants.h"

namespace pv::win::qt {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent, Report report,
                     LayerState layer_state)
    : QScrollBar(orientation, parent),
      report_(std::move(report)),
      layer_state_(std::move(layer_state)) {
  // When actionTriggered fires, Qt has already moved sliderPosition but has not changed the value
  // yet, which on_action relies on.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { on_action(action); });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    // The final thumb position is reported first, and the layer's state is shown after it, so a
    // program that ignored the drag sees the thumb go back.
    report_(SB_THUMBPOSITION, sliderPosition());
    show_state(layer_state_());
  });
}

void ScrollBar::show_state(const ScrollBarState& state) {
  // A max below min is clamped to min; for example, min 0 and max -1 give the range 0 to 0, and
  // the slider then keeps pos within the range.
  setRange(state.min, std::max(state.min, state.max));
  setValue(state.pos);
}

void ScrollBar::on_action(int action) {
  WPARAM code = 0;
  switch (action) {
    case SliderSingleStepSub:
      code = SB_LINEUP;
      break;
    case SliderSingleStepAdd:
      code = SB_LINEDOWN;
      break;
    case SliderPageStepSub:
      code = SB_PAGEUP;
      break;
    case SliderPageStepAdd:
      code = SB_PAGEDOWN;
      break;
    case SliderToMinimum:
      code = SB_TOP;
      break;
    case SliderToMaximum:
      code = SB_BOTTOM;
      break;
    case SliderMove:
      // The thumb follows the mouse while it is dragged.
      scrolling_ = true;
      report_(SB_THUMBTRACK, sliderPosition());
      return;
    default:
      return;
  }
  scrolling_ = true;
  // Only the thumb codes carry a position, so line, page and end codes pass 0.
  report_(code, 0);
  // Qt has already moved the slider; put it back where the layer has it.
  setSliderPosition(layer_state_().pos);
}

// The keys give the system's codes whatever the bar's direction, and the
// thumb stays until the program moves it.
void ScrollBar::keyPressEvent(QKeyEvent* event) {
  WPARAM code = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      code = SB_LINEUP;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      code = SB_LINEDOWN;
      break;
    case Qt::Key_PageUp:
      code = SB_PAGEUP;
      break;
    case Qt::Key_PageDown:
      code = SB_PAGEDOWN;
      break;
    case Qt::Key_Home:
      code = SB_TOP;
      break;
    case Qt::Key_End:
      code = SB_BOTTOM;
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  scrolling_ = true;
  report_(code, 0);
  // The whole state is shown again, so a range the program changed while handling the code appears
  // too.
  show_state(layer_state_());
}

void ScrollBar::end_scroll() {
  if (scrolling_) {
    scrolling_ = false;
    report_(SB_ENDSCROLL, 0);
  }
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  QScrollBar::mouseReleaseEvent(event);
  end_scroll();
}

void ScrollBar::keyReleaseEvent(QKeyEvent* event) {
  QScrollBar::keyReleaseEvent(event);
  // Auto-repeated releases are skipped, so a held key sends a single SB_ENDSCROLL when it is
  // really let go.
  if (!event->isAutoRepeat()) {
    end_scroll();
  }
}

}  // namespace pv::win::qt
