// The studio's page: HTML, CSS and JavaScript in one document, built into the
// program from page.html.
#ifndef PELSKARI_TOOLS_STUDIO_PAGE_H
#define PELSKARI_TOOLS_STUDIO_PAGE_H

extern const char studio_page[];

#endif
