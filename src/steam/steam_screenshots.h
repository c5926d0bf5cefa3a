// Steam screenshots: the request flag the screenshot key raises and adding image files
// to the user's screenshot library.
#pragma once

// 1 once per request (several requests before one query count once), else 0.
double Steam_IsScreenshotRequested();
// The handle Steam gives the added file (0 to 4294967295), or -1 when the file is in
// neither the save area nor the bundle.
double Steam_SendScreenshot(const char* name, int width, int height);
