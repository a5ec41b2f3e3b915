// Twenty-one lines, the last without a newline: named as too long.
//
//
//
//
//
//
//
//
//
//
//
//
//
//
//
//
//
//
//
int LastLine();