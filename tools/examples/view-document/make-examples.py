# Writes the example documents of view-document, field by field, independently of the
# program's own writer: python3 make-examples.py (in this folder).
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common'))
from vltfile import node, glyphs, term, answer, question, document
# Text rows: "ab  cd" with a longer and a shorter row after it; every third glyph bold in the last row.
text=(glyphs("ab  cd efgh ijkl mnop\n")+glyphs("short\n")+glyphs("a longer row of words here\n")
      +glyphs("x")+glyphs("y",bold=True)+glyphs("z",bold=True))
open('text.vlt','wb').write(document(text))
# A text box between two rows of text and a question under them.
box=(glyphs("before\n")+[node("vl2textBox",buf=glyphs("inside the box")+[term])]+glyphs("after\n")
     +[question("Pick one:",[answer("yes",True),answer("no")],2)])
open('box.vlt','wb').write(document(box))
# Three text boxes, the middle one empty (its text erased): scores inserted before the first
# and the second put the empty box beside the second score.
open('boxes.vlt','wb').write(document([node("vl2textBox",buf=glyphs("Exercise one")+[term]),node("vl2textBox",buf=[term]),
                                       node("vl2textBox",buf=glyphs("last box")+[term])]))
# A text box long enough to run over two pages (a small page).
lines="".join("line %d of the box\n" % i for i in range(15))
open('long-box.vlt','wb').write(document([node("vl2textBox",buf=glyphs(lines)+[term])],
     parts=[node("page",[("pageWidth",4.0),("pageHeight",3.0),("topMarginHeight",0.25),("bottomMarginHeight",0.25)])]))
# A damaged file: a zoom that is not a number, a negative page width and a zero gap.
open('damaged.vlt','wb').write(document(glyphs("damaged\n"),props=[("zoom",float('nan')),("zoomMode",1),("docWidth",-400.0)],
     parts=[node("page",[("pageWidth",-3.0)])]))
# A landscape page in centimetres.
open('landscape.vlt','wb').write(document(glyphs("landscape\n"),parts=[node("page",[("pageWidth",27.94),("pageHeight",21.59),("pageWHUnit",1)])]))
