#pragma once

struct TurtleState {
    double X = 320;
    double Y = 240;
    int Heading = 0;             // whole degrees, 0..359, clockwise from +X
    bool PenDown = true;
    bool DrawingEnabled = true;  // false during a macro's trial run
    bool MarkerShown = false;
};
