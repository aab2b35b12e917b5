#include "app/window/label_fit.h"

int fitLabelHeight(int preferred, int smallest, int available, const std::function<int(int height)>& widestAt) {
    for (int height = preferred; height > smallest; --height) {
        if (widestAt(height) <= available) return height;
    }
    return smallest;
}
