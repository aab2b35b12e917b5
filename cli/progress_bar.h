// One line of progress on stderr, redrawn in place; silent when stderr is
// not a terminal, so scripted runs keep clean output.
#pragma once

#include <string>

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // A filled bar for a known share (0 to 100) and a label.
    void percent(double value, const std::string& label);
    // A moving marker for work of unknown length (indexing counts entries).
    void count(const std::string& label);
    // Clears the line.
    void finish();

private:
    void draw(const std::string& line);
    bool enabled_;
    bool drawn_ = false;
    unsigned tick_ = 0;
};
