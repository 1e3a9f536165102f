NAME model FREE
ROWS
 N  OBJ
 E  R0
 L  R1
 L  R2
 L  R3
 G  R4
 L  R5
 L  R6
COLUMNS
    MARKER  'MARKER'  'INTORG'
    C0  R0  2
    C0  R1  -1
    C0  R5  2
    C0  R6  -8
    MARKER  'MARKER'  'INTEND'
    C1  OBJ  5
    C1  R0  3
    C1  R1  -1
    MARKER  'MARKER'  'INTORG'
    C2  R0  5
    C2  R3  5
    C2  R4  -7
    C2  R5  3
    C3  OBJ  2
    C3  R0  -1
    C3  R5  2
    C4  OBJ  5
    C4  R1  -1
    C4  R3  -2
    C4  R5  4
    MARKER  'MARKER'  'INTEND'
    C5  OBJ  -4
    C5  R0  3
    C5  R2  -1
    MARKER  'MARKER'  'INTORG'
    C6  R1  -1
    C6  R4  2
    C6  R5  -4
    C6  R6  6
    C7  R0  -2
    C7  R1  -2
    C7  R2  7
    C7  R3  3
    C7  R4  -5
    C7  R5  1
    C7  R6  2
    C8  OBJ  3
    C8  R0  -1
    C8  R1  2
    C8  R2  3
    C8  R3  1
    C8  R5  -3
    C8  R6  -6
    C9  R0  5
    C9  R1  3
    C10  R0  -1
    C10  R3  3
    C10  R4  2
    C10  R5  1
    C10  R6  6
    C11  R5  5
    C12  R0  -1
    C12  R2  1
    C12  R6  1e+01
    C13  R1  2
    C13  R2  7
    C13  R4  1
    C14  OBJ  3
    C14  R1  3
    C14  R5  4
    C14  R6  4
    C15  R2  5
    C15  R4  -5
    C16  OBJ  4
    C16  R2  -1
    C16  R3  7
    MARKER  'MARKER'  'INTEND'
    C17  OBJ  1
    C17  R1  -1
    C17  R2  5
    C17  R3  3
    C17  R5  5
    C17  R6  8
    MARKER  'MARKER'  'INTORG'
    C18  R0  5
    C18  R1  2
    C18  R4  1
    C19  R2  5
    C19  R5  -3
    MARKER  'MARKER'  'INTEND'
    C20  R0  5
    C20  R2  3
    C20  R3  5
    C20  R5  -3
    C20  R6  4
    MARKER  'MARKER'  'INTORG'
    C21  R1  1
    C21  R6  8
    C22  OBJ  2
    C22  R0  2
    C22  R3  7
    C22  R4  -2
    C22  R6  4
    C23  R1  -1
    C23  R3  2
    C23  R4  -3
    MARKER  'MARKER'  'INTEND'
RHS
    RHS  R0  166.29710994334445
    RHS  R1  -8.283980776237245
    RHS  R2  109.37234654506815
    RHS  R3  120.31213684610329
    RHS  R4  -21
    RHS  R5  -70.999999
    RHS  R6  60.599998600000006
BOUNDS
 UP BND  C0  6
 UP BND  C1  25
 UP BND  C2  1
 UP BND  C3  4
 UP BND  C4  1
 LO BND  C5  -2
 UP BND  C5  25
 UP BND  C6  5
 UP BND  C7  2
 UP BND  C8  2
 UP BND  C9  4
 UP BND  C10  4
 UP BND  C11  2
 UP BND  C12  2
 UP BND  C13  4
 UP BND  C14  6
 UP BND  C15  3
 UP BND  C16  3
 UP BND  C17  25
 UP BND  C18  5
 UP BND  C19  5
 LO BND  C20  -2
 UP BND  C20  1e+01
 UP BND  C21  1
 UP BND  C22  3
 UP BND  C23  5
ENDATA
